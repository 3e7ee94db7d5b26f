// Volume envelopes (.ADSR blocks): release, level and decay commands, FREQ_TAB and FREQ_IX.
#include "input/chars.h"
#include "instruments/instruments.h"

namespace plinkfold {

namespace {

bool startsSignedNumber(int c) {
    return isDigit(c) || c == '+' || c == '-';
}
bool atEnd(int c) {
    return c == 0 || c == -1;
}

} // namespace

int Instruments::ProcessFreqData() {
    if (freqs.empty()) {
        ctx_.lineError("Error: No Frequency To Add Data To!");
        return 0;
    }
    SourceReader& in = ctx_.in;
    int c = in.NextInputChar();
    for (;;) {
        c = skipBlanks(c);
        if (atEnd(c)) break;
        ctx_.tracef("Pre-Switch: ch = %c\n", c);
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
            ctx_.errorf("Unrecognized Frequency Character (%c)\n", c);
            break;
        }
        c = in.NextInputChar();
    }
    return 1;
}

// Reads the character where a command's number should start. False (the character pushed
// back, with the message unless the line ended) when no usable number follows.
static bool numberFollows(Context& ctx, int c, bool signAllowed) {
    if (atEnd(c)) return false;
    if (signAllowed ? !startsSignedNumber(c) : !isDigit(c)) {
        ctx.errorf("Missing Frequency Release Value (%c)\n", c);
        ctx.in.ReplaceInputChar(c);
        return false;
    }
    ctx.in.ReplaceInputChar(c);
    return true;
}

void Instruments::ProcessFreqRel() {
    int c = skipBlanks(ctx_.in.NextInputChar());
    if (!numberFollows(ctx_, c, true)) return;
    int32_t value = ctx_.in.GetIntValue();
    Freq& f = freqs.back();
    if (f.hasRelease) {
        ctx_.error("Multiple Releases Not Allowed");
        return;
    }
    f.release = value;
    f.hasRelease = true;
    ctx_.tracef("Added release value %d\n", value);
}

void Instruments::ProcessFreqLevel() {
    ctx_.traceLine("Processing Frequency Level");
    int c = skipBlanks(ctx_.in.NextInputChar());
    if (!numberFollows(ctx_, c, true)) return;
    addFreqLevel(ctx_.in.GetIntValue());
    ctx_.tracef("Added Freq Level %d\n", freqs.back().steps.back().level);
}

void Instruments::ProcessFreqDecay() {
    SourceReader& in = ctx_.in;
    int c = skipBlanks(in.NextInputChar());
    if (!numberFollows(ctx_, c, false)) return;
    int32_t time = in.GetIntValue();
    c = skipBlanks(in.NextInputChar());
    if (atEnd(c)) return;
    if (c == ',') {
        c = skipBlanks(in.NextInputChar());
        if (atEnd(c)) return;
    }
    if (!numberFollows(ctx_, c, true)) return;
    int32_t rate = in.GetIntValue();
    addFreqDecay(time, rate);
    ctx_.tracef("Added Freq Decay Time = %d, Rate = %d\n", time, rate);
}

int Instruments::addFreqLevel(int32_t level) {
    if (freqs.empty()) {
        ctx_.lineError("Error: No Frequency To Add Data To!");
        return 0;
    }
    auto& steps = freqs.back().steps;
    if (steps.empty() || steps.back().hasLevel || steps.back().nDecays > 0) steps.emplace_back();
    steps.back().level = level;
    steps.back().hasLevel = true;
    return 1;
}

int Instruments::addFreqDecay(int32_t time, int32_t rate) {
    if (freqs.empty()) {
        ctx_.lineError("Error: No Frequency To Add Data To!");
        return 0;
    }
    auto& steps = freqs.back().steps;
    if (steps.empty() || steps.back().nDecays >= FreqLevel::kMaxDecays) steps.emplace_back();
    FreqLevel& s = steps.back();
    s.decayTime[static_cast<size_t>(s.nDecays)] = time;
    s.decayRate[static_cast<size_t>(s.nDecays)] = rate;
    ++s.nDecays;
    return 1;
}

void Instruments::DumpFreqInfo() {
    if (freqs.empty()) return;
    OutputWriter& out = ctx_.out;
    auto marker = [&out](const char* line) {
        out.write(line);
        out.CountByte();
    };
    auto word = [this](int32_t v) {
        dataByte(v & 0xFF);
        dataByte((v >> 8) & 0xFF);
    };
    out.OutputLabelCR("FREQ_TAB");
    for (const Freq& f : freqs) {
        out.OutputLabel(f.name);
        out.write(strprintf("\t\t\t\t\t;%d\n", f.number));
        if (f.hasRelease) {
            marker("\t.db\t$FB\n");
            word(f.release);
        }
        for (const FreqLevel& s : f.steps) {
            if (s.hasLevel) {
                marker("\t.db\t$FC\n");
                word(s.level);
            }
            for (int32_t i = 0; i < s.nDecays; ++i) {
                dataByte(s.decayTime[static_cast<size_t>(i)]);
                word(s.decayRate[static_cast<size_t>(i)]);
            }
        }
        marker("\t.db\t$ff\n");
        out.write(strprintf(";---- end %s -----\n", f.name.c_str()));
    }
    out.write(";----END FREQ_TAB----\n\n");
}

} // namespace plinkfold
