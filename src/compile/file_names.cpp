#include "compile/file_names.h"

namespace plinkfold {

std::string WithExtension(const std::string& name, const std::string& extension) {
    size_t slash = name.rfind('/');
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return name + extension;
    return name.substr(0, dot) + extension;
}

std::string OutputNameFor(const std::string& argument) {
    return WithExtension(argument, ".asm");
}

} // namespace plinkfold
