/*
 * Writes the song header between two comment lines: its label, references to five tables, then the
 * tempo, the wave count and the wave base.
 */
#include "tables/header_block.h"

#include "format/layout.h"

namespace plinkfold {

void OutputHeader(OutputWriter& out) {
    namespace fmt = format;
    out.Comment(";----------header-----------\n");
    out.OutputLabelCR(fmt::kHeaderLabel);
    for (std::string_view label :
         {fmt::kTrackIndex, fmt::kPitchIndex, fmt::kFreqIndex, fmt::kModuIndex, fmt::kDrumTable})
        out.OutputReference(label);
    // These two symbols are equates that hold numbers, not table addresses.
    for (std::string_view label : {fmt::kTempoLabel, fmt::kWaveCount})
        out.Word(label);
    out.OutputReference(fmt::kWaveBase);
    out.Comment(";--------end header ---------\n");
}

} // namespace plinkfold
