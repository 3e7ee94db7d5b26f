// Volume envelopes (.ADSR blocks): the release, level and decay commands of their data lines.
#include "base/chars.h"
#include "format/layout.h"
#include "instruments/instrument_sections.h"

namespace plinkfold {

namespace {

// A sign alone is enough: "+x" passes, and GetIntValue then yields 0.
bool StartsSignedNumber(int c) {
    return IsDigit(c) || c == '+' || c == '-';
}
// 0 stands for the end of the line's data, a comment included, and -1 for the end of the input.
bool AtEnd(int c) {
    return c == 0 || c == -1;
}

} // namespace

// Reads one data line into the newest envelope. In "R5 L10 D3,-2" each letter picks a method that
// consumes its own numbers and leaves the stream at the next character. An unknown character is
// reported and the line goes on, so the result is 1 whenever there is an envelope to fill.
int InstrumentSections::ProcessFreqData() {
    if (inst_.freqs.empty()) {
        report_.LineError("Error: No Frequency To Add Data To!");
        return 0;
    }
    SourceReader& in = in_;
    int c = in.NextInputChar();
    for (;;) {
        c = SkipBlanks(c);
        if (AtEnd(c)) break;
        report_.Trace("Pre-Switch: ch = %c", c);
        switch (c) {
        case 'R':
        case 'r':
            ProcessFreqRel();
            break;
        case 'L':
        case 'l':
            ProcessFreqLevel();
            break;
        case 'D':
        case 'd':
            ProcessFreqDecay();
            break;
        default:
            Unrecognized(c, "RrLlDd", "Unrecognized Frequency Character (%c)",
                         "Unrecognized Frequency Characters (%s: %zu characters)");
            break;
        }
        // Also right when a command ran into the end of the line: that end is not consumed, so
        // reading again gives 0 once more and the loop stops.
        c = in.NextInputChar();
    }
    return 1;
}

// Reads the character where a command's number should start. False (the character pushed
// back, with the message unless the line ended) when no usable number follows.
bool InstrumentSections::NumberFollows(int c, bool signAllowed) {
    if (AtEnd(c)) return false;
    if (signAllowed ? !StartsSignedNumber(c) : !IsDigit(c)) {
        report_.Error("Missing Frequency Release Value (%c)", c);
        in_.ReplaceInputChar(c);
        return false;
    }
    // The test consumed the number's first character; without this GetIntValue would read "-12" as
    // 12.
    in_.ReplaceInputChar(c);
    return true;
}

void InstrumentSections::ProcessFreqRel() {
    int c = SkipBlanks(in_.NextInputChar());
    if (!NumberFollows(c, true)) return;
    // Read before the duplicate check so that a refused second release still consumes its digits,
    // which would otherwise be reported as unknown characters. The first release is kept.
    int32_t value = in_.GetIntValue();
    Freq& f = inst_.freqs.back();
    if (f.hasRelease) {
        report_.Error("Multiple Releases Not Allowed");
        return;
    }
    f.release = value;
    f.hasRelease = true;
    report_.Trace("Added release value %d", value);
}

void InstrumentSections::ProcessFreqLevel() {
    report_.Trace("Processing Frequency Level");
    int c = SkipBlanks(in_.NextInputChar());
    if (!NumberFollows(c, true)) return;
    AddFreqLevel(in_.GetIntValue());
    report_.Trace("Added Freq Level %d", inst_.freqs.back().steps.back().level);
}

void InstrumentSections::ProcessFreqDecay() {
    SourceReader& in = in_;
    // Taken before reading on, so the warning points at the command and not at the end of its
    // numbers.
    const auto at = report_.Here(); // the D
    int c = SkipBlanks(in.NextInputChar());
    if (!NumberFollows(c, false)) return;
    int32_t time = in.GetIntValue();
    c = SkipBlanks(in.NextInputChar());
    if (AtEnd(c)) return;
    // The comma is optional: "D3,-2", "D3 -2" and "D3-2" all give time 3 and rate -2.
    if (c == ',') {
        c = SkipBlanks(in.NextInputChar());
        if (AtEnd(c)) return;
    }
    if (!NumberFollows(c, true)) return;
    int32_t rate = in.GetIntValue();
    // A decay's time is one byte, read by the driver before it knows what the item is.
    static constexpr std::pair<int, const char*> kMarkers[] = {
        {format::kEnvelopeRelease, "the release"},
        {format::kEnvelopeLevel, "a level"},
        {format::kEnvelopeEnd, "the end"}};
    for (auto [marker, what] : kMarkers) {
        // Only the low byte counts, so a time 256 above a marker is caught too. The decay is still
        // added after the warning.
        if ((time & 0xFF) == marker)
            report_.Warn(Warning::MarkerValue,
                         Strprintf("A decay time of %d is written as $%02X, the byte that marks %s "
                                   "of an envelope: the driver reads it as that",
                                   time, marker, what),
                         at);
    }
    AddFreqDecay(time, rate);
    report_.Trace("Added Freq Decay Time = %d, Rate = %d", time, rate);
}

int InstrumentSections::AddFreqLevel(int32_t level) {
    if (inst_.freqs.empty()) {
        report_.LineError("Error: No Frequency To Add Data To!");
        return 0;
    }
    auto& steps = inst_.freqs.back().steps;
    // A step is a level followed by its decays, so a new level opens a new step once the last one
    // has either. "L10 D3,-2 L5" gives two steps: level 10 with one decay, then level 5.
    if (steps.empty() || steps.back().hasLevel || steps.back().nDecays > 0) steps.emplace_back();
    steps.back().level = level;
    steps.back().hasLevel = true;
    return 1;
}

int InstrumentSections::AddFreqDecay(int32_t time, int32_t rate) {
    if (inst_.freqs.empty()) {
        report_.LineError("Error: No Frequency To Add Data To!");
        return 0;
    }
    auto& steps = inst_.freqs.back().steps;
    // Decays join the last step until it is full, and the next one opens a step that sets no
    // level. The same happens for a decay before any level. This also keeps nDecays below
    // kMaxDecays where it is used as an index.
    if (steps.empty() || steps.back().nDecays >= FreqLevel::kMaxDecays) steps.emplace_back();
    FreqLevel& s = steps.back();
    s.decayTime[static_cast<size_t>(s.nDecays)] = time;
    s.decayRate[static_cast<size_t>(s.nDecays)] = rate;
    ++s.nDecays;
    return 1;
}

} // namespace plinkfold
