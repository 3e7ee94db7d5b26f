// The top-level loop that hands each section of the source to its reader.
#pragma once

#include "driver/context.h"

namespace plinkfold {

class Song;
class Instruments;

// Reads every section to the end of the input; 1 when all succeeded and no line stood
// outside a section.
int ProcessSections(Context& ctx, Song& song, Instruments& inst);

} // namespace plinkfold
