#include "driver/file_names.h"

namespace plinkfold {

std::string outputNameFor(const std::string& argument) {
    size_t slash = argument.rfind('/');
    size_t dot = argument.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return argument + ".asm";
    return argument.substr(0, dot) + ".asm";
}

std::string inFolder(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    size_t slash = name.rfind('/');
    return folder + "/" + (slash == std::string::npos ? name : name.substr(slash + 1));
}

} // namespace plinkfold
