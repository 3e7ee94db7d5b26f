// The top-level loop that hands each section of the source to its reader.
#pragma once

#include "base/diagnostic.h"
#include "input/source_reader.h"

namespace plinkfold {

class TrackSections;
class InstrumentSections;

// Reads every section to the end of the input; 1 when all succeeded and no line stood
// outside a section.
int ProcessSections(SourceReader& in, Reporter& report, TrackSections& tracks,
                    InstrumentSections& instruments);

} // namespace plinkfold
