/*
 * Builds output names by plain text work on a path with '/' separators, without touching the file
 * system.
 */
#include "driver/file_names.h"

namespace plinkfold {

std::string withExtension(const std::string& name, const std::string& extension) {
    size_t slash = name.rfind('/');
    size_t dot = name.rfind('.');
    // A dot before the last slash belongs to a folder: "v1.2/song" becomes "v1.2/song.asm".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return name + extension;
    return name.substr(0, dot) + extension;
}

std::string outputNameFor(const std::string& argument) {
    return withExtension(argument, ".asm");
}

std::string inFolder(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    size_t slash = name.rfind('/');
    return folder + "/" + (slash == std::string::npos ? name : name.substr(slash + 1));
}

} // namespace plinkfold
