// Output file names derived from a source file argument.
#pragma once

#include <string>

namespace plinkfold {

// `name` with the extension of its last path component replaced by `extension` (or
// `extension` appended when that component has no '.').
std::string WithExtension(const std::string& name, const std::string& extension);

// The argument with ".asm" for its extension, as withExtension does.
std::string OutputNameFor(const std::string& argument);

} // namespace plinkfold
