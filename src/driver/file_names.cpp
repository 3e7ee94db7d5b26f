#include "driver/file_names.h"

namespace plinkfold {

std::string outputNameFor(const std::string& argument) {
    size_t slash = argument.rfind('/');
    size_t dot = argument.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return argument + ".asm";
    return argument.substr(0, dot) + ".asm";
}

} // namespace plinkfold
