// The percussion table: one drum kit per compile run, twelve drums of command words.
#include "input/chars.h"
#include "instruments/instruments.h"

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

constexpr int32_t kEnvelopeWord = 0xC000;
constexpr int32_t kWaveWord = 0xE000;
constexpr int32_t kToneWord = 0xB000;
constexpr int32_t kPanWord = 0xD000;
constexpr int kDrumEnd = 0xF0;

} // namespace

int Instruments::ProcessPercData() {
    if (!DrumTable) {
        ctx_.lineError("Error: No Percussion Table To Add Data To!");
        return 0;
    }
    Perc& p = *DrumTable;
    SourceReader& in = ctx_.in;
    int c = skipBlanks(in.NextInputChar());
    ctx_.tracef("Pre-Switch: ch = %c\n", c);
    in.ReplaceInputChar(c);
    int drum = getDrumNote();
    ctx_.tracef("Drum Note Is %d\n", drum);
    if (drum < 0) {
        drum = p.highDrum + 1;
        if (drum > Perc::kDrums - 1) {
            ctx_.lineError("Error: Too many drums!");
            return 0;
        }
    }
    if (p.highDrum < drum) p.highDrum = drum;
    p.curDrum = drum;
    if (p.drumCount[static_cast<size_t>(drum)] != 0) {
        ctx_.lineError("Error: Drum Note already in use!");
        return 0;
    }
    c = in.NextInputChar();
    while (!atEnd(c)) {
        c = skipBlanks(c);
        if (atEnd(c)) break;
        switch (c) {
        case 'E':
        case 'e':
            drumNumberCommand(kEnvelopeWord, 256, false);
            break;
        case 'W':
        case 'w':
            drumNumberCommand(kWaveWord, 256, false);
            break;
        case 'T':
        case 't':
            drumNumberCommand(kToneWord, 4096, true);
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
            ctx_.errorf("Unrecognized Percussion Character (%c)\n", c);
            break;
        }
        c = in.NextInputChar();
    }
    return 1;
}

int Instruments::getDrumNote() {
    SourceReader& in = ctx_.in;
    int c = in.NextInputChar();
    int drum = naturalDrum(c);
    if (drum < 0) {
        in.ReplaceInputChar(c);
        return -1;
    }
    c = in.NextInputChar();
    if (c == ':') return drum;
    if (atEnd(c)) {
        ctx_.error("Error :Missing ':'");
        return drum;
    }
    if (c == '+' || c == '#') {
        ++drum;
    } else if (c == '-') {
        if (--drum == -1) drum = 11;
    } else {
        ctx_.error("Error :Missing ':'");
        return drum; // that character is dropped
    }
    c = in.NextInputChar();
    if (atEnd(c) || c == ':') return drum;
    ctx_.error("Error :Missing ':'");
    in.ReplaceInputChar(c);
    return drum;
}

void Instruments::storeDrumWord(int32_t word) {
    Perc& p = *DrumTable;
    auto d = static_cast<size_t>(p.curDrum);
    ctx_.tracef("Envelope %d[%d]: Value %x\n", p.curDrum, p.drumCount[d], word);
    if (p.drumCount[d] >= Perc::kMaxWords) {
        ctx_.errorf("Drum Table Entry %d Full\n", p.curDrum);
        return;
    }
    p.drumWords[d][static_cast<size_t>(p.drumCount[d]++)] = word;
}

// E, W, T and N: an unsigned number; the character after it is read next.
void Instruments::drumNumberCommand(int32_t base, int32_t modulus, bool tone) {
    SourceReader& in = ctx_.in;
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
        ctx_.errorf("Drum Tone Out Of Range: %d. Truncating to 12 bits\n", value);
    storeDrumWord(base + value % modulus);
}

void Instruments::ProcessDrumPan() {
    SourceReader& in = ctx_.in;
    auto store = [this](int32_t l, int32_t r) { storeDrumWord(kPanWord + 16 * l + r); };
    int c = skipBlanks(in.NextInputChar());
    if (atEnd(c)) return;
    in.ReplaceInputChar(c);
    int32_t left = in.GetIntValue();
    if (left < 0 || left > 15) {
        ctx_.error("Pan Left out of range. Forcing to 15");
        left = 15;
    }
    c = skipBlanks(in.NextInputChar());
    if (atEnd(c)) {
        store(left, 0);
        return;
    }
    if (c != ',') {
        ctx_.error("Bad Pan Value: No Comma!");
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
        ctx_.error("Pan Right out of range. Forcing to 15");
        right = 15;
    }
    ctx_.tracef("Drum Pan: %d, %d\n", left, right);
    store(left, right);
}

void Instruments::DumpPerc() {
    if (!DrumTable) return;
    OutputWriter& out = ctx_.out;
    out.write(";--------percussion-----------\n");
    for (int d = 0; d < Perc::kDrums; ++d) {
        out.OutputLabelCR(strprintf("perc%.3d", d));
        auto i = static_cast<size_t>(d);
        for (int32_t w = 0; w < DrumTable->drumCount[i]; ++w) {
            int32_t word = DrumTable->drumWords[i][static_cast<size_t>(w)];
            if (((word >> 8) & 0xFF) != 0) dataByte((word >> 8) & 0xFF);
            dataByte(word & 0xFF);
        }
        dataByte(kDrumEnd);
    }
    out.write(";--------end percussion-----------\n");
}

void Instruments::DumpPercIndex() {
    OutputWriter& out = ctx_.out;
    if (!DrumTable) {
        zeroEquate("DRUM_TAB");
        return;
    }
    out.OutputLabelCR("DRUM_TAB");
    // Ordered from the note C, while the entries are numbered from A.
    for (int slot = 0; slot < Perc::kDrums; ++slot)
        out.OutputReference(strprintf("perc%.3d", (slot + 3) % Perc::kDrums));
}

} // namespace plinkfold
