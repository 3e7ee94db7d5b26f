#include "tables/header_block.h"

#include "format/layout.h"

namespace plinkfold {

void OutputHeader(OutputWriter& out) {
    namespace fmt = format;
    out.write(";----------header-----------\n");
    out.OutputLabelCR(fmt::kHeaderLabel);
    for (std::string_view label :
         {fmt::kTrackIndex, fmt::kPitchIndex, fmt::kFreqIndex, fmt::kModuIndex, fmt::kDrumTable})
        out.OutputReference(label);
    for (std::string_view label : {fmt::kTempoLabel, fmt::kWaveCount})
        out.dataLine("\t\t.dw\t\t" + out.prefixed(label) + "\n", 2);
    out.OutputReference(fmt::kWaveBase);
    out.write(";--------end header ---------\n");
}

} // namespace plinkfold
