// The percussion section: one drum kit per compile run, twelve drums of command words.
#include "input/chars.h"
#include "instruments/instrument_sections.h"

namespace plinkfold {

namespace {

bool atEnd(int c) {
    return c == 0 || c == -1;
}

// Drum number of a note letter, counted in semitones from A; -1 for other characters.
int naturalDrum(int c) {
    switch (c) {
    case 'A':
    case 'a':
        return 0;
    case 'B':
    case 'b':
        return 2;
    case 'C':
    case 'c':
        return 3;
    case 'D':
    case 'd':
        return 5;
    case 'E':
    case 'e':
        return 7;
    case 'F':
    case 'f':
        return 8;
    case 'G':
    case 'g':
        return 10;
    default:
        return -1;
    }
}

} // namespace

int InstrumentSections::ProcessPercData() {
    if (!inst_.DrumTable) {
        report_.lineError("Error: No Percussion Table To Add Data To!");
        return 0;
    }
    Perc& p = *inst_.DrumTable;
    SourceReader& in = in_;
    int c = skipBlanks(in.NextInputChar());
    report_.tracef("Pre-Switch: ch = %c\n", c);
    in.ReplaceInputChar(c);
    int drum = getDrumNote();
    report_.tracef("Drum Note Is %d\n", drum);
    if (drum < 0) {
        drum = p.highDrum + 1;
        if (drum > format::kDrums - 1) {
            report_.lineError("Error: Too many drums!");
            return 0;
        }
    }
    if (p.highDrum < drum) p.highDrum = drum;
    p.curDrum = drum;
    if (p.drumCount[static_cast<size_t>(drum)] != 0) {
        report_.lineError("Error: Drum Note already in use!");
        return 0;
    }
    c = in.NextInputChar();
    while (!atEnd(c)) {
        c = skipBlanks(c);
        if (atEnd(c)) break;
        switch (c) {
        case 'E':
        case 'e':
            drumNumberCommand(format::kDrumEnvelopeWord, 256, false);
            break;
        case 'W':
        case 'w':
            drumNumberCommand(format::kDrumWaveWord, 256, false);
            break;
        case 'T':
        case 't':
            drumNumberCommand(format::kDrumToneWord, 4096, true);
            break;
        case 'N':
        case 'n':
            drumNumberCommand(0, 256, false);
            break;
        case 'P':
        case 'p':
            ProcessDrumPan();
            break;
        default:
            unrecognized(c, "EeWwTtNnPp", "Unrecognized Percussion Character (%c)\n",
                         "Unrecognized Percussion Characters (%s: %zu characters)\n");
            break;
        }
        c = in.NextInputChar();
    }
    return 1;
}

// "Error :Missing ':'" keeps its odd spacing: scripts that read the console know it so.
int InstrumentSections::getDrumNote() {
    SourceReader& in = in_;
    int c = in.NextInputChar();
    int drum = naturalDrum(c);
    if (drum < 0) {
        in.ReplaceInputChar(c);
        return -1;
    }
    c = in.NextInputChar();
    if (c == ':') return drum;
    if (atEnd(c)) {
        report_.error("Error :Missing ':'");
        return drum;
    }
    if (c == '+' || c == '#') {
        ++drum;
    } else if (c == '-') {
        if (--drum == -1) drum = 11;
    } else {
        report_.error("Error :Missing ':'");
        return drum; // that character is dropped
    }
    c = in.NextInputChar();
    if (atEnd(c) || c == ':') return drum;
    report_.error("Error :Missing ':'");
    in.ReplaceInputChar(c);
    return drum;
}

void InstrumentSections::storeDrumWord(int32_t word) {
    Perc& p = *inst_.DrumTable;
    auto d = static_cast<size_t>(p.curDrum);
    report_.tracef("Envelope %d[%d]: Value %x\n", p.curDrum, p.drumCount[d], word);
    if (p.drumCount[d] >= Perc::kMaxWords) {
        report_.errorf("Drum Table Entry %d Full\n", p.curDrum);
        return;
    }
    p.drumWords[d][static_cast<size_t>(p.drumCount[d]++)] = word;
}

// E, W, T and N: an unsigned number; the character after it is read next.
void InstrumentSections::drumNumberCommand(int32_t base, int32_t modulus, bool tone) {
    SourceReader& in = in_;
    int c = skipBlanks(in.NextInputChar());
    if (atEnd(c)) return;
    if (!isDigit(c)) {
        in.ReplaceInputChar(c);
        return;
    }
    DecimalAccumulator acc;
    while (isDigit(c)) {
        acc.addDigit(c - '0');
        c = in.NextInputChar();
    }
    in.ReplaceInputChar(c);
    int32_t value = acc.value(false);
    if (tone && value > 4095)
        report_.errorf("Drum Tone Out Of Range: %d. Truncating to 12 bits\n", value);
    storeDrumWord(base + value % modulus);
}

void InstrumentSections::ProcessDrumPan() {
    SourceReader& in = in_;
    auto store = [this](int32_t l, int32_t r) { storeDrumWord(format::kDrumPanWord + 16 * l + r); };
    int c = skipBlanks(in.NextInputChar());
    if (atEnd(c)) return;
    in.ReplaceInputChar(c);
    int32_t left = in.GetIntValue();
    if (left < 0 || left > 15) {
        report_.error("Pan Left out of range. Forcing to 15");
        left = 15;
    }
    c = skipBlanks(in.NextInputChar());
    if (atEnd(c)) {
        store(left, 0);
        return;
    }
    if (c != ',') {
        report_.error("Bad Pan Value: No Comma!");
        in.ReplaceInputChar(c);
    }
    c = skipBlanks(in.NextInputChar());
    if (atEnd(c)) {
        store(left, 0);
        return;
    }
    in.ReplaceInputChar(c);
    int32_t right = in.GetIntValue();
    if (right < 0 || right > 15) {
        report_.error("Pan Right out of range. Forcing to 15");
        right = 15;
    }
    report_.tracef("Drum Pan: %d, %d\n", left, right);
    store(left, right);
}

} // namespace plinkfold
