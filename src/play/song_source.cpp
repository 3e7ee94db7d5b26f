#include "play/song_source.h"

#include <algorithm>

#include "base/files.h"
#include "format/layout.h"
#include "output/writer.h"

namespace plinkfold::play {

void SourceMap::add(const image::AsmFile& file, uint32_t origin,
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

std::optional<SourcePosition> SourceMap::at(uint32_t address) const {
    auto it = std::upper_bound(entries_.begin(), entries_.end(), address,
                               [](uint32_t a, const Entry& e) { return a < e.address; });
    if (it == entries_.begin()) return std::nullopt;
    --it;
    if (address >= it->address + it->size) return std::nullopt;
    return it->position;
}

SongFiles readCompiledSong(const std::string& asmPath) {
    SongFiles out;
    std::vector<image::PlacedFile> files;
    files.push_back({image::readAsmFile(asmPath), format::kDefaultBank, format::kFirstOrigin});
    out.filesRead.push_back(asmPath);
    std::string second = secondOutputName(asmPath);
    if (isRegularFile(second)) {
        files.push_back(
            {image::readAsmFile(second), format::kDefaultBank + 1, format::kSecondOrigin});
        out.filesRead.push_back(second);
    }
    for (const image::PlacedFile& f : files)
        out.sources.add(f.file, f.origin, nullptr);
    out.image = image::linkSong(std::move(files));
    return out;
}

image::Image loadCompiledSong(const std::string& asmPath) {
    return readCompiledSong(asmPath).image;
}

SongFiles songFilesOf(const CompiledSource& compiled) {
    SongFiles out;
    out.filesRead = compiled.filesRead;
    std::vector<image::PlacedFile> files;
    auto place = [&](const std::string* text, const std::optional<std::string>& name, int32_t bank,
                     uint32_t origin) {
        if (text == nullptr) return;
        // Files compiled in memory are named as if they stood beside nothing: by their last
        // component.
        files.push_back({image::parseAsm(*text, baseName(*name)), bank, origin});
        auto origins = compiled.origins.find(*name);
        if (origins != compiled.origins.end())
            out.sources.add(files.back().file, origin, &origins->second);
    };
    place(compiled.asmText(), compiled.asmName, format::kDefaultBank, format::kFirstOrigin);
    place(compiled.asm2Text(), compiled.asm2Name, format::kDefaultBank + 1, format::kSecondOrigin);
    out.image = image::linkSong(std::move(files));
    return out;
}

image::Image imageOf(const CompiledSource& compiled) {
    return songFilesOf(compiled).image;
}

} // namespace plinkfold::play
