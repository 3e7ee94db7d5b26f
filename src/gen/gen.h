// The song tempo equate and sngInit.c, the init routine that registers the song's tables
// with the sound BIOS and places the output files in ROM banks.
#pragma once

#include <cstdint>

#include "driver/context.h"
#include "instruments/instruments.h"
#include "song/song.h"

namespace plinkfold {

void DumpTempo(Context& ctx, const Song& song);

// Writes sngInit.c in the working directory. Throws RunFailure (after its message) when the
// file cannot be created or written.
void Gen(Context& ctx, const Song& song, const Instruments& inst, int32_t bank);

} // namespace plinkfold
