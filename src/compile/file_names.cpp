/*
 * Swaps the argument's extension for .asm, so song.mml gives song.asm.
 */
#include "compile/file_names.h"

namespace plinkfold {

std::string OutputNameFor(const std::string& argument) {
    return WithExtension(argument, ".asm");
}

} // namespace plinkfold
