#include "play/song_source.h"

#include <algorithm>

#include "base/files.h"
#include "format/layout.h"
#include "output/writer.h"

namespace plinkfold::play {

void SourceMap::Add(const image::AsmFile& file, uint32_t origin,
                    const std::vector<std::optional<SourcePosition>>* origins) {
    for (const image::DataItem& item : file.items) {
        Entry e{origin + item.offset, item.size(), {file.path, item.line, 1}};
        if (origins != nullptr) {
            const size_t index = static_cast<size_t>(item.line - 1);
            if (item.line < 1 || index >= origins->size() || !(*origins)[index]) continue;
            e.position = *(*origins)[index];
        }
        entries_.push_back(std::move(e));
    }
    std::sort(entries_.begin(), entries_.end(),
              [](const Entry& a, const Entry& b) { return a.address < b.address; });
}

std::optional<SourcePosition> SourceMap::At(uint32_t address) const {
    auto it = std::upper_bound(entries_.begin(), entries_.end(), address,
                               [](uint32_t a, const Entry& e) { return a < e.address; });
    if (it == entries_.begin()) return std::nullopt;
    --it;
    if (address >= it->address + it->size) return std::nullopt;
    return it->position;
}

SongFiles ReadCompiledSong(const std::string& asmPath) {
    SongFiles out;
    std::vector<image::PlacedFile> files;
    files.push_back({image::ReadAsmFile(asmPath), format::kDefaultBank, format::kFirstOrigin});
    out.filesRead.push_back(asmPath);
    std::string second = SecondOutputName(asmPath);
    if (IsRegularFile(second)) {
        files.push_back(
            {image::ReadAsmFile(second), format::kDefaultBank + 1, format::kSecondOrigin});
        out.filesRead.push_back(second);
    }
    for (const image::PlacedFile& f : files)
        out.sources.Add(f.file, f.origin, nullptr);
    out.image = image::LinkSong(std::move(files));
    return out;
}

image::Image LoadCompiledSong(const std::string& asmPath) {
    return ReadCompiledSong(asmPath).image;
}

SongFiles SongFilesOf(const CompiledSource& compiled) {
    SongFiles out;
    out.filesRead = compiled.filesRead;
    std::vector<image::PlacedFile> files;
    auto place = [&](const std::string* text, const std::optional<std::string>& name, int32_t bank,
                     uint32_t origin) {
        if (text == nullptr) return;
        // Files compiled in memory are named as if they stood beside nothing: by their last
        // component.
        files.push_back({image::ParseAsm(*text, BaseName(*name)), bank, origin});
        auto origins = compiled.origins.find(*name);
        if (origins != compiled.origins.end())
            out.sources.Add(files.back().file, origin, &origins->second);
    };
    place(compiled.AsmText(), compiled.asmName, format::kDefaultBank, format::kFirstOrigin);
    place(compiled.Asm2Text(), compiled.asm2Name, format::kDefaultBank + 1, format::kSecondOrigin);
    out.image = image::LinkSong(std::move(files));
    return out;
}

image::Image ImageOf(const CompiledSource& compiled) {
    return SongFilesOf(compiled).image;
}

} // namespace plinkfold::play
