#include "play/song_source.h"

#include <algorithm>

#include "base/files.h"
#include "format/layout.h"

namespace plinkfold::play {

void SourceMap::Sort() {
    // A file's data come in the order of their addresses, and files mostly in theirs.
    auto before = [](const Entry& a, const Entry& b) { return a.address < b.address; };
    if (!std::is_sorted(entries_.begin(), entries_.end(), before))
        std::sort(entries_.begin(), entries_.end(), before);
}

uint32_t SourceMap::FileIndex(const std::string& file) {
    // Places come in runs from one file: the last one is looked at first.
    if (!files_.empty() && files_.back() == file) return static_cast<uint32_t>(files_.size() - 1);
    auto it = std::find(files_.begin(), files_.end(), file);
    if (it != files_.end()) return static_cast<uint32_t>(it - files_.begin());
    files_.push_back(file);
    return static_cast<uint32_t>(files_.size() - 1);
}

void SourceMap::Add(const image::AsmFile& file, uint32_t origin) {
    const uint32_t index = FileIndex(file.path);
    const auto& lines = file.dataLines;
    entries_.reserve(entries_.size() + lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const uint32_t end = i + 1 < lines.size() ? lines[i + 1].offset : file.Size();
        entries_.push_back(
            {origin + lines[i].offset, end - lines[i].offset, index, lines[i].line, 1});
    }
    Sort();
}

void SourceMap::Add(const ImageFile& file) {
    uint32_t offset = 0;
    entries_.reserve(entries_.size() + file.items.size());
    // The image file's own list of sources, as indices of this map's.
    std::vector<uint32_t> index;
    for (const std::string& name : file.sources)
        index.push_back(FileIndex(name));
    const size_t first = entries_.size();
    for (const ImageItem& item : file.items) {
        const uint32_t size = item.Size();
        if (size > 0 && item.source != 0 && item.source <= index.size()) {
            const Entry e{file.origin + offset, size, index[item.source - 1], item.line,
                          item.column};
            // Statements from one place that follow each other make one entry.
            Entry* last = entries_.size() > first ? &entries_.back() : nullptr;
            if (last != nullptr && last->address + last->size == e.address &&
                last->file == e.file && last->line == e.line && last->column == e.column)
                last->size += e.size;
            else
                entries_.push_back(e);
        }
        offset += size;
    }
    Sort();
}

std::optional<SourcePosition> SourceMap::At(uint32_t address) const {
    auto it = std::upper_bound(entries_.begin(), entries_.end(), address,
                               [](uint32_t a, const Entry& e) { return a < e.address; });
    if (it == entries_.begin()) return std::nullopt;
    --it;
    if (address >= it->address + it->size) return std::nullopt;
    return SourcePosition{files_[it->file], it->line, it->column};
}

SongFiles ReadCompiledSong(const std::string& asmPath) {
    SongFiles out;
    std::vector<image::PlacedFile> files;
    files.push_back({image::ReadAsmFile(asmPath), format::kDefaultBank, format::kFirstOrigin});
    out.filesRead.push_back(asmPath);
    std::string second = format::SecondFileName(asmPath);
    // Earlier versions of the compiler broke the page a few bytes before its end.
    constexpr uint32_t kRoomOfASplit = 16;
    const bool full = files.back().file.Size() + kRoomOfASplit > format::kPageSize;
    if (!full && IsRegularFile(second)) {
        out.ignoredSecond = second;
    } else if (IsRegularFile(second)) {
        files.push_back(
            {image::ReadAsmFile(second), format::kDefaultBank + 1, format::kSecondOrigin});
        out.filesRead.push_back(second);
    }
    for (const image::PlacedFile& f : files)
        out.sources.Add(f.file, f.origin);
    out.image = image::LinkSong(std::move(files));
    return out;
}

image::AsmFile AsmFileOf(const ImageFile& file) {
    image::AsmFile f;
    f.path = BaseName(file.name);
    long line = 1; // the line the next statement starts on
    auto definition = [&](const std::string& name) {
        if (!image::IsPlainSymbol(name))
            f.AddProblem({image::ProblemKind::BadName, f.path, line,
                          "label \"" + Printable(name) + "\" is not a plain symbol"});
    };
    using Kind = ImageItem::Kind;
    for (const ImageItem& item : file.items) {
        const bool data = item.kind == Kind::Byte || item.kind == Kind::Low ||
                          item.kind == Kind::High || item.kind == Kind::Word;
        if (data) {
            f.StartDataLine(line);
            ++f.countedLines;
        }
        switch (item.kind) {
        case Kind::Label:
            definition(item.name);
            f.labels.push_back({f.Keep(item.name), f.Size(), static_cast<uint32_t>(line)});
            break;
        case Kind::Equate: {
            definition(item.name);
            image::EquateDef e;
            e.name = f.Keep(item.name);
            if (item.text.empty())
                e.number = item.number;
            else
                e.symbol = f.Keep(item.text);
            e.line = static_cast<uint32_t>(line);
            e.offset = f.Size();
            f.equates.push_back(e);
            break;
        }
        case Kind::Byte:
            f.AddByte(static_cast<uint8_t>(item.number & 0xFF));
            break;
        case Kind::Low:
            f.AddReference(image::ItemKind::Low, item.name);
            break;
        case Kind::High:
            f.AddReference(image::ItemKind::High, item.name);
            break;
        case Kind::Word:
            f.AddReference(image::ItemKind::Word, item.name);
            break;
        case Kind::Comment:
            break;
        }
        line += item.LineEnds();
    }
    return f;
}

SongFiles SongFilesOf(const CompileResult& compiled) {
    SongFiles out;
    out.filesRead = compiled.filesRead;
    out.bars = compiled.bars;
    std::vector<image::PlacedFile> files;
    for (const ImageFile& f : compiled.image.files) {
        files.push_back({AsmFileOf(f), f.bank, f.origin});
        out.sources.Add(f);
    }
    out.image = image::LinkSong(std::move(files));
    return out;
}

PreviewSong CompileForPreview(const std::string& path, FileSystem& fs, Settings settings,
                              const std::optional<std::string>& prefix) {
    PreviewSong out;
    settings.silent = true;
    settings.showBanner = false;
    out.compiled = Compile(path, fs, settings);
    if (!out.compiled.compiled) {
        out.outcome =
            out.compiled.stopped ? PreviewSong::Outcome::Stopped : PreviewSong::Outcome::Failed;
        return out;
    }
    if (out.compiled.image.files.empty()) {
        out.outcome = PreviewSong::Outcome::NoData;
        return out;
    }
    SongFiles files = SongFilesOf(out.compiled);
    out.sources = std::move(files.sources);
    out.song = SongView::Make(std::move(files.image), prefix, out.error);
    out.outcome = out.song ? PreviewSong::Outcome::Ready : PreviewSong::Outcome::Unreadable;
    return out;
}

} // namespace plinkfold::play
