// sngInit.c, the init routine that registers the song's tables with the sound BIOS and
// places the output files in ROM banks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/diagnostic.h"
#include "instruments/instruments.h"
#include "song/song.h"

namespace plinkfold {

// The text of sngInit.c for a song written to `outputName` (and `second` after a split),
// the first file in `bank` and the second in the next.
std::string Gen(const Song& song, const Instruments& inst, const std::string& outputName,
                const std::optional<std::string>& second, int32_t bank, Reporter& report);

} // namespace plinkfold
