// Where the player's song comes from: the files of a compiled song on disk, or a source
// compiled in memory by the compiler's own compile run.
#pragma once

#include <string>

#include "compile/compile_run.h"
#include "image/image.h"

namespace plinkfold::play {

// The song image of a compiled assembler file, with its second file when the song was split.
image::Image loadCompiledSong(const std::string& asmPath);

// The song image of what a compile in memory wrote (it compiled, with song data).
image::Image imageOf(const CompiledSource& compiled);

} // namespace plinkfold::play
