// Volume envelopes (.ADSR blocks): the release, level and decay commands of their data lines.
#include "format/layout.h"
#include "input/chars.h"
#include "instruments/instrument_sections.h"

namespace plinkfold {

namespace {

bool startsSignedNumber(int c) {
    return isDigit(c) || c == '+' || c == '-';
}
bool atEnd(int c) {
    return c == 0 || c == -1;
}

} // namespace

int InstrumentSections::ProcessFreqData() {
    if (inst_.freqs.empty()) {
        report_.lineError("Error: No Frequency To Add Data To!");
        return 0;
    }
    SourceReader& in = in_;
    int c = in.NextInputChar();
    for (;;) {
        c = skipBlanks(c);
        if (atEnd(c)) break;
        report_.tracef("Pre-Switch: ch = %c\n", c);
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
            unrecognized(c, "RrLlDd", "Unrecognized Frequency Character (%c)\n",
                         "Unrecognized Frequency Characters (%s: %zu characters)\n");
            break;
        }
        c = in.NextInputChar();
    }
    return 1;
}

// Reads the character where a command's number should start. False (the character pushed
// back, with the message unless the line ended) when no usable number follows.
bool InstrumentSections::numberFollows(int c, bool signAllowed) {
    if (atEnd(c)) return false;
    if (signAllowed ? !startsSignedNumber(c) : !isDigit(c)) {
        report_.errorf("Missing Frequency Release Value (%c)\n", c);
        in_.ReplaceInputChar(c);
        return false;
    }
    in_.ReplaceInputChar(c);
    return true;
}

void InstrumentSections::ProcessFreqRel() {
    int c = skipBlanks(in_.NextInputChar());
    if (!numberFollows(c, true)) return;
    int32_t value = in_.GetIntValue();
    Freq& f = inst_.freqs.back();
    if (f.hasRelease) {
        report_.error("Multiple Releases Not Allowed");
        return;
    }
    f.release = value;
    f.hasRelease = true;
    report_.tracef("Added release value %d\n", value);
}

void InstrumentSections::ProcessFreqLevel() {
    report_.trace("Processing Frequency Level");
    int c = skipBlanks(in_.NextInputChar());
    if (!numberFollows(c, true)) return;
    addFreqLevel(in_.GetIntValue());
    report_.tracef("Added Freq Level %d\n", inst_.freqs.back().steps.back().level);
}

void InstrumentSections::ProcessFreqDecay() {
    SourceReader& in = in_;
    const auto at = report_.here(); // the D
    int c = skipBlanks(in.NextInputChar());
    if (!numberFollows(c, false)) return;
    int32_t time = in.GetIntValue();
    c = skipBlanks(in.NextInputChar());
    if (atEnd(c)) return;
    if (c == ',') {
        c = skipBlanks(in.NextInputChar());
        if (atEnd(c)) return;
    }
    if (!numberFollows(c, true)) return;
    int32_t rate = in.GetIntValue();
    // A decay's time is one byte, read by the driver before it knows what the item is.
    static constexpr std::pair<int, const char*> kMarkers[] = {
        {format::kEnvelopeRelease, "the release"},
        {format::kEnvelopeLevel, "a level"},
        {format::kEnvelopeEnd, "the end"}};
    for (auto [marker, what] : kMarkers) {
        if ((time & 0xFF) == marker)
            report_.warn(Warning::MarkerValue,
                         strprintf("A decay time of %d is written as $%02X, the byte that marks %s "
                                   "of an envelope: the driver reads it as that",
                                   time, marker, what),
                         at);
    }
    addFreqDecay(time, rate);
    report_.tracef("Added Freq Decay Time = %d, Rate = %d\n", time, rate);
}

int InstrumentSections::addFreqLevel(int32_t level) {
    if (inst_.freqs.empty()) {
        report_.lineError("Error: No Frequency To Add Data To!");
        return 0;
    }
    auto& steps = inst_.freqs.back().steps;
    if (steps.empty() || steps.back().hasLevel || steps.back().nDecays > 0) steps.emplace_back();
    steps.back().level = level;
    steps.back().hasLevel = true;
    return 1;
}

int InstrumentSections::addFreqDecay(int32_t time, int32_t rate) {
    if (inst_.freqs.empty()) {
        report_.lineError("Error: No Frequency To Add Data To!");
        return 0;
    }
    auto& steps = inst_.freqs.back().steps;
    if (steps.empty() || steps.back().nDecays >= FreqLevel::kMaxDecays) steps.emplace_back();
    FreqLevel& s = steps.back();
    s.decayTime[static_cast<size_t>(s.nDecays)] = time;
    s.decayRate[static_cast<size_t>(s.nDecays)] = rate;
    ++s.nDecays;
    return 1;
}

} // namespace plinkfold
