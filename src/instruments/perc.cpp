// The percussion section: one drum kit per compile run, twelve drums of command words.
#include "base/chars.h"
#include "base/numbers.h"
#include "instruments/instrument_sections.h"

namespace plinkfold {

namespace {

// Either value, 0 or -1, ends a line here, so every reader in the section stops on both.
bool AtEnd(int c) {
    return c == 0 || c == -1;
}

// Drum number of a note letter, counted in semitones from A; -1 for other characters.
int NaturalDrum(int c) {
    // Neighbouring letters are two apart except B to C and E to F, which leaves a free number for
    // each sharp: C is 3, C# is 4 and D is 5.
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

// Reads one drum's line: an optional note such as "C#:" picks the drum, and the commands after it
// append words to that drum. Returns 0 when there is no table, no drum left or the drum already
// holds words, and 1 otherwise, even if single commands were reported.
int InstrumentSections::ProcessPercData() {
    if (!inst_.DrumTable) {
        report_.LineError("Error: No Percussion Table To Add Data To!");
        return 0;
    }
    Perc& p = *inst_.DrumTable;
    SourceReader& in = in_;
    int c = SkipBlanks(in.NextInputChar());
    report_.Trace("Pre-Switch: ch = %c", c);
    // The first character goes back because GetDrumNote must see it itself to tell a note from a
    // command.
    in.ReplaceInputChar(c);
    int drum = GetDrumNote();
    report_.Trace("Drum Note Is %d", drum);
    if (drum < 0) {
        // A line without a note takes the number after the highest one named so far: after D (5)
        // it gets 6.
        drum = p.highDrum + 1;
        if (drum > format::kDrums - 1) {
            report_.LineError("Error: Too many drums!");
            return 0;
        }
    }
    // The mark only rises, so naming a lower drum later does not rewind it: after G (10) and then
    // C (3), a line without a note gets 11.
    if (p.highDrum < drum) p.highDrum = drum;
    p.curDrum = drum;
    // A drum counts as used once it holds a word, so a line that stored nothing leaves its drum
    // free for a later line.
    if (p.drumCount[static_cast<size_t>(drum)] != 0) {
        report_.LineError("Error: Drum Note already in use!");
        return 0;
    }
    c = in.NextInputChar();
    while (!AtEnd(c)) {
        c = SkipBlanks(c);
        if (AtEnd(c)) break;
        switch (c) {
        case 'E':
        case 'e':
            DrumNumberCommand(format::kDrumEnvelopeWord, 256, false);
            break;
        case 'W':
        case 'w':
            DrumNumberCommand(format::kDrumWaveWord, 256, false);
            break;
        case 'T':
        case 't':
            DrumNumberCommand(format::kDrumToneWord, 4096, true);
            break;
        case 'N':
        case 'n':
            DrumNumberCommand(0, 256, false);
            break;
        case 'P':
        case 'p':
            ProcessDrumPan();
            break;
        default:
            Unrecognized(c, "EeWwTtNnPp", "Unrecognized Percussion Character (%c)",
                         "Unrecognized Percussion Characters (%s: %zu characters)");
            break;
        }
        c = in.NextInputChar();
    }
    return 1;
}

// "Error :Missing ':'" keeps its odd spacing: scripts that read the console know it so.
int InstrumentSections::GetDrumNote() {
    SourceReader& in = in_;
    int c = in.NextInputChar();
    int drum = NaturalDrum(c);
    if (drum < 0) {
        // The character goes back so that ProcessPercData can read it as the line's first command.
        in.ReplaceInputChar(c);
        return -1;
    }
    c = in.NextInputChar();
    if (c == ':') return drum;
    if (AtEnd(c)) {
        report_.Error("Error :Missing ':'");
        return drum;
    }
    if (c == '+' || c == '#') {
        ++drum;
    } else if (c == '-') {
        // A flat on A would give -1, so it wraps to 11, the same drum as G#. Sharps need no wrap,
        // as the highest is G# at 10 + 1.
        if (--drum == -1) drum = 11;
    } else {
        report_.Error("Error :Missing ':'");
        return drum; // that character is dropped
    }
    c = in.NextInputChar();
    if (AtEnd(c) || c == ':') return drum;
    report_.Error("Error :Missing ':'");
    // After an accidental the character is kept: "C+W3" is reported but still runs W3 on drum 4,
    // while in "CW3" the W is lost.
    in.ReplaceInputChar(c);
    return drum;
}

// Appends to the drum that ProcessPercData put in curDrum. It dereferences the table unchecked, so
// it may run only after that method has found one.
void InstrumentSections::StoreDrumWord(int32_t word) {
    Perc& p = *inst_.DrumTable;
    auto d = static_cast<size_t>(p.curDrum);
    report_.Trace("Envelope %d[%d]: Value %x", p.curDrum, p.drumCount[d], word);
    // A full drum drops the word and keeps its count, so each further word is reported again.
    if (p.drumCount[d] >= Perc::kMaxWords) {
        report_.Error("Drum Table Entry %d Full", p.curDrum);
        return;
    }
    p.drumWords[d][static_cast<size_t>(p.drumCount[d]++)] = word;
}

// E, W, T and N: an unsigned number; the character after it is read next.
void InstrumentSections::DrumNumberCommand(int32_t base, int32_t modulus, bool tone) {
    SourceReader& in = in_;
    int c = SkipBlanks(in.NextInputChar());
    if (AtEnd(c)) return;
    if (!IsDigit(c)) {
        // A command without a number stores nothing and reports nothing; the character goes back
        // and may start the next command, as the E does in "WE5".
        in.ReplaceInputChar(c);
        return;
    }
    DecimalAccumulator acc;
    while (IsDigit(c)) {
        acc.AddDigit(c - '0');
        c = in.NextInputChar();
    }
    // The loop has read one character past the number, and the caller's loop expects to fetch that
    // character itself.
    in.ReplaceInputChar(c);
    int32_t value = acc.Value(false);
    if (tone && value > 4095)
        report_.Error("Drum Tone Out Of Range: %d. Truncating to 12 bits", value);
    // The remainder keeps the number from running into the bits of the base word. T5000 is
    // reported and keeps 904, but E300 becomes 44 without a message.
    StoreDrumWord(base + value % modulus);
}

void InstrumentSections::ProcessDrumPan() {
    SourceReader& in = in_;
    // Left takes the upper four bits and right the lower four, so 3,12 adds 60 to the base word.
    // Both must already be within 0 to 15, or right would carry into left.
    auto store = [this](int32_t l, int32_t r) { StoreDrumWord(format::kDrumPanWord + 16 * l + r); };
    int c = SkipBlanks(in.NextInputChar());
    if (AtEnd(c)) return;
    in.ReplaceInputChar(c);
    int32_t left = in.GetIntValue();
    // A negative value is also forced to 15, not to 0.
    if (left < 0 || left > 15) {
        report_.Error("Pan Left out of range. Forcing to 15");
        left = 15;
    }
    c = SkipBlanks(in.NextInputChar());
    if (AtEnd(c)) {
        // A line that ends before the right value, with or without the comma, stores 0 for it.
        store(left, 0);
        return;
    }
    if (c != ',') {
        report_.Error("Bad Pan Value: No Comma!");
        // The character that stood in the comma's place goes back and is read as the start of the
        // right value, so "P3 12" is reported but still gives 3 and 12.
        in.ReplaceInputChar(c);
    }
    c = SkipBlanks(in.NextInputChar());
    if (AtEnd(c)) {
        store(left, 0);
        return;
    }
    in.ReplaceInputChar(c);
    int32_t right = in.GetIntValue();
    if (right < 0 || right > 15) {
        report_.Error("Pan Right out of range. Forcing to 15");
        right = 15;
    }
    report_.Trace("Drum Pan: %d, %d", left, right);
    store(left, right);
}

} // namespace plinkfold
