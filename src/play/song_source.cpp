#include "play/song_source.h"

#include "base/files.h"
#include "format/layout.h"
#include "output/writer.h"

namespace plinkfold::play {

image::Image loadCompiledSong(const std::string& asmPath) {
    std::string second = secondOutputName(asmPath);
    return image::loadSongImage(asmPath,
                                isRegularFile(second) ? std::optional(second) : std::nullopt);
}

namespace {

// Files compiled in memory are named as if they stood beside nothing: by their last component.
std::string baseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

image::Image imageOf(const CompiledSource& compiled) {
    std::vector<image::PlacedFile> files;
    if (const std::string* text = compiled.asmText())
        files.push_back({image::parseAsm(*text, baseName(*compiled.asmName)), format::kDefaultBank,
                         format::kFirstOrigin});
    if (const std::string* text = compiled.asm2Text())
        files.push_back({image::parseAsm(*text, baseName(*compiled.asm2Name)),
                         format::kDefaultBank + 1, format::kSecondOrigin});
    return image::linkSong(std::move(files));
}

} // namespace plinkfold::play
