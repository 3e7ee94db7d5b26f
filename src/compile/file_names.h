// Output file names derived from a source file argument.
#pragma once

#include <string>

#include "base/files.h"

namespace plinkfold {

// The argument with ".asm" for its extension, as withExtension does.
std::string OutputNameFor(const std::string& argument);

} // namespace plinkfold
