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

void SongBuilder::StartFile(const ImageFile& file) {
    file_ = &file;
    origin_ = file.origin;
    line_ = 1;
    index_.clear();
    firstEntry_ = sources_.entries_.size();
    image::PlacedFile& placed = files_.emplace_back();
    placed.file.path = BaseName(file.name);
    placed.bank = file.bank;
    placed.origin = file.origin;
    // A file holds at most a page of data, in as many data lines at most: room for them at
    // once, and for as many entries of the map (for the two pages of a song at the first).
    placed.file.data.reserve(format::kPageSize);
    placed.file.dataLines.reserve(format::kPageSize);
    if (sources_.entries_.capacity() < sources_.entries_.size() + format::kPageSize)
        sources_.entries_.reserve(sources_.entries_.size() + 2 * format::kPageSize);
}

// Statements from one place that follow each other make one entry (of this song's entries).
[[gnu::always_inline]] inline void SongBuilder::Append(const SourceMap::Entry& e) {
    auto& entries = sources_.entries_;
    SourceMap::Entry* last = entries.size() > firstEntry_ ? &entries.back() : nullptr;
    if (last != nullptr && last->address + last->size == e.address && last->file == e.file &&
        last->line == e.line && last->column == e.column)
        last->size += e.size;
    else
        entries.push_back(e);
}

void SongBuilder::Statement(const ImageFile& file, const ImageItem& item) {
    if (item.kind == ImageItem::Kind::Byte) {
        // Most statements are one data byte: a run of one.
        const int value = static_cast<int>(item.number & 0xFF);
        DataBytes(file, {&value, 1}, item.byteStyle, item.source, item.line, item.column);
        return;
    }
    if (&file != file_ || file.origin != origin_ || files_.empty()) StartFile(file);
    image::AsmFile& f = files_.back().file;
    const uint32_t offset = f.Size();
    NotByte(f, item);
    Map(file, item.source, item.line, item.column, offset, f.Size() - offset);
}

void SongBuilder::DataBytes(const ImageFile& file, std::span<const int> values, ByteStyle style,
                            uint32_t source, uint32_t line, uint32_t column) {
    (void)style; // the image holds the bytes, not their spelling
    if (&file != file_ || file.origin != origin_ || files_.empty()) StartFile(file);
    image::AsmFile& f = files_.back().file;
    const uint32_t offset = f.Size();
    // A data line of its own for each byte.
    for (const int value : values) {
        f.StartDataLine(line_);
        f.AddByte(static_cast<uint8_t>(value & 0xFF));
        ++line_;
    }
    const auto count = static_cast<uint32_t>(values.size());
    f.countedLines += count;
    // The map's common case inline: bytes of a source already indexed.
    if (source != 0 && source <= index_.size())
        Append({file.origin + offset, count, index_[source - 1], line, column});
    else
        Map(file, source, line, column, offset, count);
}

void SongBuilder::NotByte(image::AsmFile& f, const ImageItem& item) {
    auto definition = [&](const std::string& name) {
        if (!image::IsPlainSymbol(name))
            f.AddProblem({image::ProblemKind::BadName, f.path, line_,
                          "label \"" + Printable(name) + "\" is not a plain symbol"});
    };
    using Kind = ImageItem::Kind;
    if (item.kind == Kind::Low || item.kind == Kind::High || item.kind == Kind::Word) {
        f.StartDataLine(line_);
        ++f.countedLines;
    }
    switch (item.kind) {
    case Kind::Label:
        definition(item.name);
        f.labels.push_back({f.Keep(item.name), f.Size(), static_cast<uint32_t>(line_)});
        break;
    case Kind::Equate: {
        definition(item.name);
        image::EquateDef e;
        e.name = f.Keep(item.name);
        if (item.text.empty())
            e.number = item.number;
        else
            e.symbol = f.Keep(item.text);
        e.line = static_cast<uint32_t>(line_);
        e.offset = f.Size();
        f.equates.push_back(e);
        break;
    }
    case Kind::Low:
        f.AddReference(image::ItemKind::Low, item.name);
        break;
    case Kind::High:
        f.AddReference(image::ItemKind::High, item.name);
        break;
    case Kind::Word:
        f.AddReference(image::ItemKind::Word, item.name);
        break;
    case Kind::Byte: // DataBytes()' own
    case Kind::Comment:
        break;
    }
    line_ += item.LineEnds();
}

void SongBuilder::Map(const ImageFile& file, uint32_t source, uint32_t line, uint32_t column,
                      uint32_t offset, uint32_t size) {
    if (size == 0 || source == 0) return;
    // index_ follows the file's sources, which only grow: a source past it is new or unknown.
    if (source > index_.size()) {
        if (source > file.sources.size()) return;
        IndexSources(file);
    }
    Append({file.origin + offset, size, index_[source - 1], line, column});
}

void SongBuilder::IndexSources(const ImageFile& file) {
    while (index_.size() < file.sources.size())
        index_.push_back(sources_.FileIndex(file.sources[index_.size()]));
}

SourceMap SongBuilder::TakeSources() {
    sources_.Sort();
    return std::move(sources_);
}

image::AsmFile AsmFileOf(const ImageFile& file) {
    SongBuilder b;
    for (const ImageItem& item : file.items)
        b.Statement(file, item);
    std::vector<image::PlacedFile> files = b.TakeFiles();
    if (files.empty()) {
        image::AsmFile f;
        f.path = BaseName(file.name);
        return f;
    }
    return std::move(files.front().file);
}

namespace {

// The image's files linked, each as built from its statements (a file without any is empty).
SongFiles Linked(const CompileResult& compiled, SongBuilder& b) {
    SongFiles out;
    out.filesRead = compiled.filesRead;
    out.bars = compiled.bars;
    out.sources = b.TakeSources();
    std::vector<image::PlacedFile> built = b.TakeFiles();
    std::vector<image::PlacedFile> files;
    size_t k = 0;
    for (const ImageFile& f : compiled.image.files) {
        const std::string path = BaseName(f.name);
        if (k < built.size() && built[k].origin == f.origin && built[k].file.path == path) {
            files.push_back(std::move(built[k++]));
            continue;
        }
        image::PlacedFile& empty = files.emplace_back();
        empty.file.path = path;
        empty.bank = f.bank;
        empty.origin = f.origin;
    }
    out.image = image::LinkSong(std::move(files));
    return out;
}

} // namespace

SongFiles SongFilesOf(const CompileResult& compiled) {
    SongBuilder b;
    for (const ImageFile& f : compiled.image.files)
        for (const ImageItem& item : f.items)
            b.Statement(f, item);
    return Linked(compiled, b);
}

PreviewSong CompileForPreview(const std::string& path, FileSystem& fs, Settings settings,
                              const std::optional<std::string>& prefix) {
    PreviewSong out;
    settings.silent = true;
    settings.showBanner = false;
    // The song's files are built from the statements as the compiler writes them, which it
    // then need not keep.
    SongBuilder builder;
    out.compiled = Compile(path, fs, settings, &builder);
    if (!out.compiled.compiled) {
        out.outcome =
            out.compiled.stopped ? PreviewSong::Outcome::Stopped : PreviewSong::Outcome::Failed;
        return out;
    }
    if (out.compiled.image.files.empty()) {
        out.outcome = PreviewSong::Outcome::NoData;
        return out;
    }
    SongFiles files = Linked(out.compiled, builder);
    out.sources = std::move(files.sources);
    out.song = SongView::Make(std::move(files.image), prefix, out.error);
    out.outcome = out.song ? PreviewSong::Outcome::Ready : PreviewSong::Outcome::Unreadable;
    return out;
}

} // namespace plinkfold::play
