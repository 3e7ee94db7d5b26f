// sngInit.c, the init routine that registers the song's tables with the sound BIOS and
// places the output files in ROM banks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/diagnostic.h"
#include "instruments/instruments.h"
#include "output/song_image.h"
#include "song/song.h"

namespace plinkfold {

// What sngInit.c registers for the song.
InitTables InitTablesOf(const Song& song, const Instruments& inst, Reporter& report);

// The text of sngInit.c for an image with its init part: the tables it registers, then the
// include lines that place its files.
std::string RenderInitFile(const SongImage& image);

} // namespace plinkfold
