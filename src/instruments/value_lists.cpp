// Waveforms, modulation tables and pitch envelopes: the number-list data line.
#include "base/chars.h"
#include "format/layout.h"
#include "instruments/instrument_sections.h"

namespace plinkfold {

// Reads one data line into the last list of the vector, so values belong to the latest header and
// may run on over several lines. Returns 0 only when there is no list; bad characters and overflow
// are reported and still give 1.
template <size_t N>
int InstrumentSections::NumberListLine(std::vector<ValueList<N>>& list, const char* noRecord,
                                       const char* tooMany, bool fiveBit) {
    if (list.empty()) {
        report_.LineError(noRecord);
        return 0;
    }
    ValueList<N>& rec = list.back();
    SourceReader& in = in_;
    int c = in.NextInputChar();
    for (;;) {
        c = SkipBlanks(c);
        if (c == 0 || c == -1) return 1;
        if (!(IsDigit(c) || c == '+' || c == '-')) {
            Unrecognized(c, "0123456789+-", "Illegal Character %c : Ignoring",
                         "Illegal Characters %s : Ignoring (%zu characters)");
            c = in.NextInputChar();
            continue;
        }
        // This must be taken before GetIntValue moves the reading place past the number.
        const auto at = report_.Here(); // the value's first character
        in.ReplaceInputChar(c);
        int32_t value = in.GetIntValue();
        // The test comes after a value has been read, so exactly N values raise no error. The flag
        // lives in the list, so later lines for a full list are dropped without another message.
        if (rec.count >= static_cast<int32_t>(N)) {
            if (!rec.overflowReported) report_.RunOn(Severity::Error, At::Column, tooMany);
            rec.overflowReported = true;
            return 1; // the rest of the line is dropped
        }
        if (report_.Verbose()) report_.RunOn(Severity::Trace, At::None, Strprintf("%d ", value));
        int32_t stored = value;
        // Only the low byte counts, so 128, -128 and 384 all match; the value is stored all the
        // same. Five-bit values cannot reach it, as they end at 31.
        if (!fiveBit && (value & 0xFF) == format::kValueTableEnd)
            report_.Warn(Warning::MarkerValue,
                         Strprintf("A value of %d is written as $80, the byte that ends the "
                                   "table: the driver stops the table there",
                                   value),
                         at);
        if (fiveBit) {
            // The mask keeps the low five bits: 40 becomes 8 and -1 becomes 31.
            stored = value & 31;
            if (stored != value)
                report_.Error("Wave Data Out Of Range (%d): Truncating to %d", value, stored);
        }
        rec.values[static_cast<size_t>(rec.count++)] = stored;
        c = SkipBlanks(in.NextInputChar());
        if (c == 0 || c == -1) return 1;
        // One comma between values is optional and may also end the line. In "1,,2" the second
        // comma reaches the top of the loop and is reported as an illegal character.
        if (c == ',') {
            c = SkipBlanks(in.NextInputChar());
            if (c == 0 || c == -1) return 1;
        }
    }
}

int InstrumentSections::ProcessWaveData() {
    return NumberListLine(inst_.waves, "Error: No Wave To Add Data To!", "Wave: Too many values",
                          true);
}

int InstrumentSections::ProcessModuData() {
    return NumberListLine(inst_.modus, "Error: No Modulation To Add Data To!",
                          "Modulation: Too many values", false);
}

int InstrumentSections::ProcessPitchData() {
    return NumberListLine(inst_.pitches, "Error: No Pitch To Add Data To!",
                          "Pitch: Too many values", false);
}

} // namespace plinkfold
