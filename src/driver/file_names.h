// Output file names derived from a source file argument.
#pragma once

#include <string>

namespace plinkfold {

// The argument with the extension of its last path component replaced by ".asm" (or
// ".asm" appended when that component has no '.').
std::string outputNameFor(const std::string& argument);

// `name` moved into `folder` (its last path component kept); `name` itself when `folder` is "".
std::string inFolder(const std::string& folder, const std::string& name);

} // namespace plinkfold
