/*
 * Writes a song's header block between two comment lines: the label, LOW/HIGH pairs for five
 * tables, two .dw words, and last the LOW/HIGH pair for WAVE_BASE.
 */
#include "output/header_block.h"

namespace plinkfold {

void OutputHeader(OutputWriter& out) {
    out.write(";----------header-----------\n");
    out.OutputLabelCR("hdr");
    for (const char* label : {"TRACK_IX", "PITCH_IX", "FREQ_IX", "MODU_IX", "DRUM_TAB"})
        out.OutputReference(label);
    // Each .dw line counts as one byte.
    for (const char* label : {"TEMPO", "N_WAVES"}) {
        out.write("\t\t.dw\t\t" + out.prefixed(label) + "\n");
        out.CountByte();
    }
    out.OutputReference("WAVE_BASE");
    out.write(";--------end header ---------\n");
}

} // namespace plinkfold
