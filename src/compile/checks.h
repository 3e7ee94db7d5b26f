// The checks made once a file has been read, over the whole song: names the output defines
// twice or the assembler cannot take, jumps to labels that nothing defines, and instrument
// numbers the file does not define. Each reports a named warning at its place.
#pragma once

#include <string>
#include <vector>

#include "base/diagnostic.h"
#include "compile/settings.h"
#include "instruments/instruments.h"
#include "song/song.h"

namespace plinkfold {

// `filesRead` (the source, then each include in the order entered) orders the places;
// `checkNames` is false when the -h prefix alone makes every name unfit (said once already).
void CheckSong(const Song& song, const Instruments& inst, const Settings& settings,
               const std::vector<std::string>& filesRead, bool checkNames, Reporter& report);

// The -h prefix, when it makes every label unfit for the assembler: the warning, said once.
bool CheckPrefix(const Settings& settings, Reporter& report);

} // namespace plinkfold
