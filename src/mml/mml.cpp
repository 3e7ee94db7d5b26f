/*
 * Compiles MML text, a line at a time, into the byte codes of the sound driver. ParseMMLLine reads
 * a command character and hands over to a method that takes the arguments from in_, checks them
 * and writes bytes to out_; what it reads too far it puts back for the next command. Alongside the
 * bytes, flow_ follows time, octave and volume, and song_.facts collects names, jumps and
 * instruments used. BeginBlock must come before a block's lines and EndBlock after them, because
 * open repeats, sections and the open macro last across lines.
 */
#include "mml/mml.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "base/chars.h"
#include "format/bytecode.h"
#include "format/notes.h"

namespace plinkfold {

namespace bc = format;

namespace {

// Only the sign of the accidental counts. The result is a pitch without an octave: C lowered gives
// kB and B raised gives kC. A letter outside the table gives a rest.
int NoteValue(char letter, int accidental) {
    // Plain, raised (# or +), lowered (-), by letter C D E F G A B.
    struct Row {
        char letter;
        int plain, raised, lowered;
    };
    static constexpr Row rows[] = {
        {'C', bc::kC, bc::kCs, bc::kB},  {'D', bc::kD, bc::kDs, bc::kCs},
        {'E', bc::kE, bc::kF, bc::kDs},  {'F', bc::kF, bc::kFs, bc::kE},
        {'G', bc::kG, bc::kGs, bc::kFs}, {'A', bc::kA, bc::kAs, bc::kGs},
        {'B', bc::kB, bc::kC, bc::kAs},
    };
    for (const Row& r : rows) {
        if (r.letter != letter) continue;
        if (accidental > 0) return r.raised;
        if (accidental < 0) return r.lowered;
        return r.plain;
    }
    return bc::kRest;
}

// A character the line loop dispatches on (anything else is ignored); `bars`: | is a bar line.
bool IsCommandChar(int c, bool bars) {
    // Must hold the same characters as the cases of ParseMMLLine's switch: IgnoredRun ends a run
    // at them, so a command left out here would be swallowed after a stray character. # is left
    // out because it is ignored too.
    static constexpr std::string_view kCommands = "ABCDEFGabcdefgRr&LlOo><VvPpQqTt[]{}/('@^;";
    if (c == '|') return bars;
    return c > 0 && kCommands.find(static_cast<char>(c)) != std::string_view::npos;
}

// Without a ; the find gives npos and substr keeps the whole text. In "c4 ; x=1" the = stands
// behind the ; and is not found.
bool BeforeComment(std::string_view text, char wanted) {
    return text.substr(0, text.find(';')).find(wanted) != std::string_view::npos;
}

// Traces show a macro record as its 1-based place in the list ("(nil)" for none) where a
// memory address would make the output differ from run to run.
std::string Place(size_t n) {
    return n == 0 ? "(nil)" : Strprintf("0x%zx", n);
}

} // namespace

// Each pass of the loop handles one command; its method must leave the first character it does not
// use unread, as the loop's end reads the next command from there. Compiling errors are reported
// on the way and do not change the result, which is 1.
int MmlCompiler::ParseMMLLine() {
    SourceReader& in = in_;
    // WarnCommentMark sets this for the rest of a line, and ProcessVolume then stays quiet about a
    // V without a number, which is probably a letter of a word.
    falseComment_ = false;
    int c = in.NextInputChar();
    while (c != 0 && c != -1) {
        // Trailing blanks may lead to the end of the line, so the switch handles 0 and -1 itself.
        while (c != -1 && IsWs(c))
            c = in.NextInputChar();
        if (report_.Verbose()) {
            report_.Trace("At (%c)[%s]", c, in.RestOfLine().c_str());
            report_.Trace("*mmlChar = %c (%d)", c, c);
        }
        switch (c) {
        case 0:
        case -1:
        case ';':
            return 1;
        case 'A':
        case 'B':
        case 'C':
        case 'D':
        case 'E':
        case 'F':
        case 'G':
        case 'a':
        case 'b':
        case 'c':
        case 'd':
        case 'e':
        case 'f':
        case 'g':
            ProcessNote(c);
            break;
        case 'R':
        case 'r':
            ProcessRest();
            break;
        case '&':
            report_.Trace("Tie");
            out_.OutputByteCode(bc::kTie);
            break;
        case 'L':
        case 'l': {
            // GetLength accepts a missing number here too: a bare L. makes the default one and a
            // half times as long.
            int32_t ticks = GetLength();
            report_.Trace("Setting Default Length To %d (Ticks)", ticks);
            SetDefaultLength(ticks);
            break;
        }
        case 'O':
        case 'o':
            ProcessOctave();
            break;
        case '>':
            report_.Trace("Octave Up");
            // The driver moves the octave by itself at run time; FlowOctaveStep mirrors the step
            // so that a note outside the range can be warned of.
            out_.OutputByteCode(bc::kOctaveUp);
            FlowOctaveStep(1);
            break;
        case '<':
            report_.Trace("Octave Down");
            out_.OutputByteCode(bc::kOctaveDown);
            FlowOctaveStep(-1);
            break;
        case 'V':
        case 'v':
            ProcessVolume();
            break;
        case 'P':
        case 'p':
            ProcessPan();
            break;
        case 'Q':
        case 'q':
            ProcessRatio();
            break;
        case 'T':
        case 't':
            ProcessTempo();
            break;
        case '[':
            // The position is kept for EndBlock, which names each [ left open. ProcessRepeat
            // pushes the matching entry on flow_.repeats, so the two stacks grow together.
            repeats_.push_back(report_.Here());
            ProcessRepeat();
            break;
        case ']':
            // FlowRepeatEnd runs only when a [ was open, which keeps both stacks in step. The byte
            // below is written either way.
            if (Close(repeats_, ']', '[')) FlowRepeatEnd();
            report_.Trace("Repeat End");
            out_.OutputByteCode(bc::kRepeatEnd);
            break;
        case '{':
            sections_.push_back(report_.Here());
            report_.Trace("Start Section");
            out_.OutputByteCode(bc::kSectionStart);
            break;
        case '}':
            Close(sections_, '}', '{');
            report_.Trace("Return To Section");
            out_.OutputByteCode(bc::kSectionReturn);
            flow_.timed = false; // the code goes back to its section
            break;
        case '/':
            // Has to look before AddJumpToChannel, which reads the second / as the end of an empty
            // label.
            if (in.AfterBlank() && in.RestOfLine().starts_with('/')) WarnCommentMark("//");
            report_.Trace("Start Jump");
            // A jump that was written breaks the straight run of time, so later bar lines are not
            // placed. A refused jump returns 0 and leaves the timing as it was.
            if (AddJumpToChannel() != 0) flow_.timed = false;
            break;
        case '(':
            AddCallToChannel();
            break;
        case '\'':
            report_.Trace("Return From Call");
            out_.OutputByteCode(bc::kReturn);
            // Code after a return does not follow in time. A macro with a ' in it therefore gets
            // no length in EndFlow, and a call of it stops the caller's timing as well.
            flow_.timed = false;
            break;
        case '@':
            ProcessValueChange();
            break;
        case '^':
            ProcessExtensions();
            break;
        case '|':
            // A bar line; to the compiler's own text (-w) it is the character it ignores.
            if (report_.CompilerTextOnly()) {
                IgnoredRun(c);
            } else {
                FlowBarLine();
            }
            break;
        case '#':
            // The warning comes first so that it stands at the #, before IgnoredRun takes the
            // characters after it.
            if (in.AfterBlank()) WarnCommentMark("#");
            IgnoredRun(c);
            break;
        default:
            IgnoredRun(c);
            break;
        }
        c = in.NextInputChar();
        if (report_.Verbose()) {
            report_.Trace("buffer[%s] @ %d of %d", in.RestOfLine().c_str(),
                          static_cast<int>(in.Position()), static_cast<int>(in.Line().size()));
            report_.Trace("-mmlChar = %c (%d)", c, c);
        }
    }
    report_.Trace(":mmlChar = %c (%d)", c, c);
    return 1;
}

// One message for a run of ignored characters of one kind: a stray word or number is one
// mistake, however long.
void MmlCompiler::IgnoredRun(int c) {
    const bool bars = !report_.CompilerTextOnly();
    // The run may take in characters that are no commands. With the compiler's own text alone, |
    // counts among them and joins the run.
    std::string run = in_.TakeRun(c, [bars](int next) { return !IsCommandChar(next, bars); });
    if (run.size() == 1) {
        report_.Error("Channel %d [%s]: Ignoring %c (%d)", song_.CurrentChannelNo(),
                      song_.CurrentChannelName().c_str(), c, c);
    } else {
        report_.Error("Channel %d [%s]: Ignoring %s (%zu characters)", song_.CurrentChannelNo(),
                      song_.CurrentChannelName().c_str(), SourceReader::ShownRun(run).c_str(),
                      run.size());
    }
}

// Takes the innermost opening off the stack. False means that nothing was open; the ] case needs
// to know, since no repeat may then be ended in flow_.
bool MmlCompiler::Close(std::vector<std::optional<SourcePosition>>& open, char closing,
                        char opening) {
    if (!open.empty()) {
        open.pop_back();
        return true;
    }
    report_.WarnHere(Warning::StrayClose,
                     Strprintf("%c without a %c before it in this %s: the driver has nothing to "
                               "close",
                               closing, opening, block_));
    return false;
}

// Clears what the block before left open without a word; the warnings come from EndBlock, so that
// has to run first. block_ keeps the pointer itself, so the text passed in must outlive the block.
void MmlCompiler::BeginBlock(const char* what) {
    block_ = what;
    openMacro_.reset();
    repeats_.clear();
    sections_.clear();
    BeginFlow(std::string_view(what) == "macro");
}

// Runs at the end of a block, before anything is reset: the warnings read block_ and the two
// stacks, and EndFlow needs openMacro_ to store length, octave and volume in the right macro.
void MmlCompiler::EndBlock() {
    auto unclosed = [this](const std::vector<std::optional<SourcePosition>>& open, char opening,
                           char closing, const char* what) {
        // Oldest first, so the warnings come in the order of the source.
        for (const auto& at : open)
            report_.Warn(Warning::UnclosedRepeat,
                         Strprintf("%c still open at the end of the %s: a %c closes %s", opening,
                                   block_, closing, what),
                         at);
    };
    unclosed(repeats_, '[', ']', "the repeat");
    unclosed(sections_, '{', '}', "the section");
    EndFlow();
    openMacro_.reset();
    repeats_.clear();
    sections_.clear();
}

// A length that its byte cannot hold plays another length: say which, and how to get it.
void MmlCompiler::CheckLength(const char* what, int32_t ticks, const SourcePlace& at) {
    // Encodes the length as it would be written, decodes it again and compares: a difference means
    // that the byte could not hold it. The pitch does not matter, so note 0 stands in for it.
    const Channel* ch = song_.CurrentChannel();
    // A length of 0 has already had its error from the callers.
    if (ch == nullptr || ticks <= 0 || !report_.Wants(Warning::LengthOverflow)) return;
    const int32_t base = ch->timeBase;
    bc::EncodedNote e = bc::EncodeNote(0, ticks, base);
    // A second byte is handed to the decoder only when the encoding has one.
    auto next =
        e.size > 1 ? std::optional<uint8_t>(static_cast<uint8_t>(e.bytes[1])) : std::nullopt;
    auto played = bc::DecodeNote(e.bytes[0], next, base);
    if (!played || static_cast<int32_t>(played->ticks) == ticks) return;
    std::string text =
        Strprintf("A %s of %d ticks is written as %u ticks: ", what, ticks, played->ticks);
    // The two texts follow the two ways of writing a length. In time base 3, for example, the
    // second one offers 3 to 48 ticks in steps of 3.
    if (base == 0) {
        text += "a length byte holds 1 to 256; tie notes (&) for a longer length";
    } else {
        text += Strprintf("in time base %d a length is %d to %d ticks in steps of %d; tie notes "
                          "(&) or change the time base (^D) for this one",
                          base, base, 16 * base, base);
    }
    report_.Warn(Warning::LengthOverflow, text, PositionOf(at));
}

// The dispatcher has already taken the letter, so it is put back for GetNote, which reads it with
// its accidental; GetLength then takes the number and dots. A length of 0 is reported, yet the
// note is still written.
void MmlCompiler::ProcessNote(int c) {
    SourceReader& in = in_;
    const SourcePlace at = report_.HerePlace(); // the note's letter
    in.ReplaceInputChar(c);
    int note = GetNote();
    int32_t ticks = GetLength();
    if (ticks == 0) report_.Error("Invalid Length?");
    CheckLength("note", ticks, at);
    FlowNote(ticks, false, at);
    // In mode 1 a note selects a drum, numbered by the bits above the lowest four, less one: a
    // note value of 0x30 uses drum 2.
    if (const Channel* ch = song_.CurrentChannel(); ch != nullptr && ch->mode == 1)
        song_.facts.UseDrum((note >> 4) - 1, at);
    if (report_.Verbose()) {
        report_.Trace("Note %.2x, Ticks %d", note, ticks);
        // "bufer" as the trace has always said it: scripts that read traces know it so.
        report_.Trace("bufer[%s] @ %d of %d", in.RestOfLine().c_str(),
                      static_cast<int>(in.Position()), static_cast<int>(in.Line().size()));
        report_.Trace("Note Length: %d", ticks);
    }
    AddNoteToChannel(note, ticks);
}

// A rest has no accidental, so the length follows the letter directly. FlowNote gets true for
// rest: the time moves on, but the checks that wait for a first sounding note do not fire.
void MmlCompiler::ProcessRest() {
    const SourcePlace at = report_.HerePlace(); // the R
    int32_t ticks = GetLength();
    report_.Trace("Rest: %.2x, %d", 0, ticks);
    if (ticks == 0) report_.Error("Invalid Length?");
    CheckLength("rest", ticks, at);
    FlowNote(ticks, true, at);
    AddNoteToChannel(bc::kRest, ticks);
}

// Reads one character past the letter and puts it back unless it is an accidental. In "C#4" the #
// is taken and 4 remains for GetLength; in "C4" the 4 is put back.
int MmlCompiler::GetNote() {
    int letter = in_.NextInputChar();
    int c = in_.NextInputChar();
    int accidental = 0;
    if (c == '#' || c == '+') {
        accidental = 1;
    } else if (c == '-') {
        accidental = -1;
    } else {
        in_.ReplaceInputChar(c);
    }
    return NoteValue(AsciiUpper(static_cast<char>(letter)), accidental);
}

// Gives a length in ticks from an optional number and any dots. Without a number it starts from
// the channel's default length. A missing track or channel gives 0, which ProcessNote and
// ProcessRest report once more as an invalid length.
int32_t MmlCompiler::GetLength() {
    SourceReader& in = in_;
    Channel* ch = song_.CurrentChannel();
    int c = in.NextInputChar();
    if (report_.Verbose()) report_.Trace("Length (%c)[%s]", c, in.RestOfLine().c_str());
    if (song_.CurrentTrack() == nullptr) {
        report_.Error("GetLength: Error Getting Track Pointer");
        return 0;
    }
    if (ch == nullptr) {
        report_.Error("GetLength: Error Getting Channel Pointer");
        return 0;
    }
    int32_t ticks;
    if (IsDigit(c)) {
        in.ReplaceInputChar(c);
        int32_t n = GetIntValue();
        // The division drops the remainder: with 192 ticks to the whole, length 4 gives 48 and
        // length 5 gives 38.
        ticks = n > 0 ? ch->wholeTicks / n : 0; // a length number 0 gives 0 ticks
    } else {
        ticks = ch->defaultLength;
        in.ReplaceInputChar(c);
    }
    // Each dot adds half of what the one before added: 48 ticks become 72 with one dot and 84 with
    // two. Halving is in whole ticks, so dots past the last half add nothing.
    int32_t half = ticks;
    c = in.NextInputChar();
    while (c == '.') {
        half /= 2;
        ticks += half;
        c = in.NextInputChar();
    }
    if (report_.Verbose()) {
        report_.Trace("Length (%c)[%s]", c, in.RestOfLine().c_str());
        report_.Trace("Ticks: %d", ticks);
    }
    // The character that ended the length belongs to the next command.
    in.ReplaceInputChar(c);
    return ticks;
}

int32_t MmlCompiler::GetIntValue() {
    return in_.GetIntValue();
}

int MmlCompiler::AddNoteToChannel(int note, int32_t ticks) {
    Channel* ch = song_.CurrentChannel();
    if (song_.CurrentTrack() == nullptr) {
        report_.Error("AddNoteToChannel: Error Getting Track Pointer");
        return 0;
    }
    if (ch == nullptr) {
        report_.Error("AddNoteToChannel: Error Getting Channel Pointer");
        return 0;
    }
    // Rests come through here as well, so hasNotes means that the macro holds notes or rests.
    // AddCallToChannel reads it, because the lengths of both depend on the time base.
    if (openMacro_) macros_[*openMacro_].hasNotes = true;
    // The channel's time base decides how ticks become bytes, so it has to match the last one
    // written by SetTimeBase.
    format::EncodedNote encoded = format::EncodeNote(note, ticks, ch->timeBase);
    // The encoding fills a fixed array, of which only the first size bytes count.
    out_.OutputByteCodes(std::span(encoded.bytes).first(static_cast<size_t>(encoded.size)));
    return 1;
}

int MmlCompiler::SetDefaultLength(int32_t ticks) {
    if (song_.CurrentTrack() == nullptr) {
        report_.Error("SetDefaultLength: Error Getting Track Pointer");
        return 0;
    }
    if (!song_.SetDefaultLength(ticks)) {
        report_.Error("SetDefaultLength: Error Getting Channel Pointer");
        return 0;
    }
    return 1;
}

// The octave is part of the byte code itself, so a value outside 1 to 7 would write another
// command. ProcessOctave checks the range before it calls.
int MmlCompiler::SetOctave(int32_t octave) {
    out_.OutputByteCode(bc::kOctaveBase + octave);
    return 1;
}

int MmlCompiler::SetPanning(int32_t left, int32_t right) {
    // Both sides share one byte, so each must already be within 0 to 15, as ProcessPan sees to.
    out_.OutputByteCodes(std::array<int, 2>{bc::kPan, bc::PanByte(left, right)});
    return 1;
}

int MmlCompiler::SetTimeBase(int32_t value) {
    Channel* ch = song_.CurrentChannel();
    if (song_.CurrentTrack() == nullptr) {
        report_.Error("SetTimeBase: Error Getting Track Pointer");
        return 0;
    }
    if (ch == nullptr) {
        report_.Error("SetTimeBase: Error Getting Channel Pointer");
        return 0;
    }
    // The stored value and the byte written must change together: AddNoteToChannel encodes later
    // notes with the one, and the driver reads them by the other.
    ch->timeBase = value;
    out_.OutputByteCodes(std::array<int, 2>{bc::kTimeBase, value});
    return 1;
}

// Writes a mode change and stores it on the channel, where ProcessNote looks for mode 1 to count
// drums. A refused mode changes neither.
int MmlCompiler::SetMode(int32_t mode) {
    if (song_.CurrentTrack() == nullptr) {
        report_.Error("SetMode: Error Getting Track Pointer");
        return 0;
    }
    int ch = song_.CurrentChannelNo();
    // A mode other than 0 is taken in channels 5 and 6, and in channel 0, whose code the sound
    // channels call. Mode 0 is allowed everywhere.
    if (mode != 0 && ch != 0 && ch != 5 && ch != 6) {
        report_.Error("SetMode Error: Bad Channel (%d) for mode %d", ch, mode);
        return 0;
    }
    report_.Trace("Setting Mode to %d", mode);
    if (Channel* current = song_.CurrentChannel()) current->mode = mode;
    out_.OutputByteCodes(std::array<int, 2>{bc::kMode, mode});
    return 1;
}

// Expects a tempo that ProcessTempo has checked. The channel's copy and the byte are written
// together, or neither when there is no channel.
int MmlCompiler::SetTempo(int32_t tempo) {
    Channel* ch = song_.CurrentChannel();
    if (ch == nullptr) {
        if (song_.CurrentTrack() != nullptr)
            report_.Error("SetTempo: Error Getting Channel Pointer");
        return 0;
    }
    ch->tempo = tempo;
    report_.Trace("SetTempo: Tempo Now %d", tempo);
    out_.OutputByteCodes(std::array<int, 2>{bc::kTempo, tempo});
    return 1;
}

void MmlCompiler::ProcessOctave() {
    int32_t n = GetIntValue();
    // A refused octave writes nothing, so the octave before it stays in force for the driver and
    // in flow_ alike.
    if (n < 1 || n > 7) {
        report_.Error("Error: Octave %d: Out Of Range [1-7]", n);
        return;
    }
    report_.Trace("Octave %d", n);
    SetOctave(n);
    // A number makes the octave known again, even after a repeat or call had left it unknown. A
    // warning still waiting for its first note is dropped, since no note played out of range.
    flow_.octave = {Octave::Kind::Absolute, n};
    flow_.outOfRange.reset();
}

void MmlCompiler::ProcessVolume() {
    const auto at = report_.Here(); // the V
    // Must look before GetIntValue, which takes the number and afterwards cannot tell a missing
    // one from V0.
    if (!in_.NumberFollows() && !falseComment_)
        report_.Warn(Warning::MissingNumber,
                     "V without a number sets volume 0: the channel is silent from here; write "
                     "the volume after the V, 0 to 31 (V31 the loudest)",
                     at);
    int32_t n = GetIntValue();
    if (n < 0 || n > 31) {
        report_.Error("Error: Volume %d: Out Of Range [0-31]", n);
        FlowVolume(); // meant to set one: the error says what is wrong
        return;
    }
    report_.Trace("Volume %d", n);
    // Volume is a command byte followed by its value. FlowVolume comes after it so that later
    // notes count as having a volume set.
    out_.OutputByteCodes(std::array<int, 2>{bc::kVolume, n});
    FlowVolume();
}

// Takes two numbers with a comma between them. A side out of range becomes 15, also when it is
// negative, and a missing comma is reported without giving up: the character found there is put
// back and the second number is read from it.
void MmlCompiler::ProcessPan() {
    int32_t left = GetIntValue();
    if (left < 0 || left > 15) {
        report_.Error("Pan Left out of range. Forcing to 15");
        left = 15;
    }
    int c = in_.NextInputChar();
    if (c != ',') {
        report_.Error("Bad Pan Value: No Comma!");
        in_.ReplaceInputChar(c);
    }
    int32_t right = GetIntValue();
    if (right < 0 || right > 15) {
        report_.Error("Pan Right out of range. Forcing to 15");
        right = 15;
    }
    report_.Trace("Pan: %d, %d", left, right);
    SetPanning(left, right);
}

void MmlCompiler::ProcessRatio() {
    int32_t n = GetIntValue();
    // Q counts in eighths, so 8 is the full length, which also replaces a bad value: Q0 and Q9
    // both write 8.
    if (n < 1 || n > 8) {
        report_.Error("On/Off ratio (Q): Invalid Value. Forcing to 8");
        n = 8;
    }
    report_.Trace("On/Off Ratio %d/8", n);
    out_.OutputByteCodes(std::array<int, 2>{bc::kOnOffRatio, n});
}

// The number is read before any check, so a refused tempo does not leave its digits to be reported
// as ignored characters. Unlike pan or ratio, a bad tempo is dropped and not forced into range.
void MmlCompiler::ProcessTempo() {
    int32_t n = GetIntValue();
    Track* t = song_.CurrentTrack();
    if (t != nullptr && t->isSubTrack) {
        report_.Error("Error: Tempos Not Allowed In Sub-Tracks");
        return;
    }
    if (n < 35 || n > 255) {
        report_.Error("Error: Tempo %d: Out Of Range [35-255]", n);
        return;
    }
    report_.Trace("Tempo %d", n);
    SetTempo(n);
}

// Writes the start of a repeat and notes where it began: the tick, the number of bar lines and the
// octave. FlowRepeatEnd measures the body from there; a body of 192 ticks begun at tick 96 with [3
// ends at 96 + 3 * 192 = 672.
void MmlCompiler::ProcessRepeat() {
    int32_t n = GetIntValue();
    if (n < 0 || n > 255) {
        report_.Error("Invalid repeat count: forcing to 2");
        n = 2;
    }
    report_.Trace("Repeat: %d times", n);
    // The byte keeps a 0 as written. Only the count kept for flow_ becomes 2, which FlowRepeatEnd
    // also needs because it divides by the count.
    out_.OutputByteCodes(std::array<int, 2>{bc::kRepeatStart, n});
    // A count of 0 plays twice, as the driver reads it.
    flow_.repeats.push_back({flow_.ticks, n == 0 ? 2 : n, flow_.bars.size(), flow_.octave});
}

// Reads a name of name characters; returns the character that ended it, or 0 (with the
// message) when the name grew past its limit.
int MmlCompiler::ReadName(std::string& name, const char* tooLong) {
    int c = in_.NextInputChar();
    while (IsNameChar(c)) {
        name += static_cast<char>(c);
        // The check follows the append, so a refused name is one character over the limit. Callers
        // test that size together with the 0 returned, since a line that ends inside a name gives
        // 0 as well.
        if (name.size() > kMaxNameLength) {
            report_.Error(tooLong);
            return 0;
        }
        c = in_.NextInputChar();
    }
    return c;
}

// Reads /label/ and writes a jump to it. Returns 1 only when the jump was written, which
// ParseMMLLine uses to stop the timing. A / at the end of the line is passed over without a
// message.
int MmlCompiler::AddJumpToChannel() {
    const auto at = report_.Here(); // the opening /
    int c = in_.NextInputChar();
    if (c == 0 || c == -1) return 0;
    in_.ReplaceInputChar(c);
    std::string label;
    c = ReadName(label, "Error: Label Too Long");
    if (c == 0 && label.size() > kMaxNameLength) return 0;
    if (c != '/') {
        report_.Error("Jump Call Missing '/'");
        return 0;
    }
    if (label.empty()) {
        report_.Error("Error: Empty Label");
        return 0;
    }
    // The label is not looked up here, so it may be defined further on. The reference goes out by
    // name, and facts.jumps keeps the name with its place in the source.
    out_.OutputByteCode(bc::kJump);
    out_.OutputReference(label);
    song_.facts.jumps.push_back({label, at});
    return 1;
}

// Reads (name) and writes a call. Unlike a jump's label, the macro must already be in the list, so
// it has to be defined before its first call; otherwise nothing is written.
int MmlCompiler::AddCallToChannel() {
    const SourcePlace at = report_.HerePlace(); // the (
    int c = in_.NextInputChar();
    if (c == 0 || c == -1) return 0;
    in_.ReplaceInputChar(c);
    std::string name;
    c = ReadName(name, "Error: Macro Name Too Long");
    if (c == 0 && name.size() > kMaxNameLength) return 0;
    if (c != ')') {
        report_.Error("Macro Call Missing ')'");
        return 0;
    }
    if (name.empty()) {
        report_.Error("Error: Empty Macro Name");
        return 0;
    }
    // A macro is listed before its body is compiled, so a call of itself is found too. It has no
    // ticks yet at that point, and FlowCall then stops following the time.
    const Macro* m = MacroNamed(name);
    if (m == nullptr) {
        report_.Error("Can't Locate Macro [%s]", name.c_str());
        return 0;
    }
    out_.OutputByteCode(bc::kCall);
    out_.OutputReference(name);
    // A macro's notes were written in the time base it was compiled in.
    const Channel* ch = song_.CurrentChannel();
    if (m->hasNotes && ch != nullptr && ch->timeBase != m->timeBase)
        report_.Warn(Warning::TimeBase,
                     Strprintf("Macro %s was compiled in time base %d (channel 0's) and is called "
                               "in time base %d: its notes play other lengths here",
                               name.c_str(), m->timeBase, ch->timeBase),
                     PositionOf(at));
    // Takes over what the macro leaves behind in the caller: its ticks, volume and octave.
    FlowCall(*m, at);
    return 1;
}

// Any : before a ; makes a label line, wherever it stands. A line may pass this test and
// IsMacroLine both.
bool MmlCompiler::IsLabelLine() const {
    std::string_view text = in_.LineText();
    return BeforeComment(text.substr(static_cast<size_t>(SkipWs(text))), ':');
}

// Meant for a line that is a label or a macro line, since whatever is not the first is worded as
// the second. Returns true only when the warning was raised.
bool MmlCompiler::WarnCommentLine() {
    std::string_view text = in_.LineText();
    const auto ws = static_cast<size_t>(SkipWs(text));
    text.remove_prefix(ws);
    const char* mark = text.starts_with("//") ? "//" : text.starts_with('#') ? "#" : nullptr;
    if (mark == nullptr || !report_.Wants(Warning::CommentMark)) return false;
    auto at = report_.LineStart();
    // Columns count from 1: after two blanks the mark stands in column 3.
    if (at) at->column = static_cast<long>(ws) + 1;
    report_.Warn(Warning::CommentMark,
                 Strprintf("%s starts no comment: with its %c the line is read as a %s line; did "
                           "you mean ;?",
                           mark, IsLabelLine() ? ':' : '=', IsLabelLine() ? "label" : "macro"),
                 at);
    return true;
}

// Needs a line with a : in it, as the place found is used unchecked. For "loop: c4 ; x" it reports
// "c4" after the label loop, at column 7.
void MmlCompiler::WarnLabelText() {
    std::string_view text = in_.LineText();
    size_t colon = text.find(':');
    size_t i = colon + 1;
    while (i < text.size() && IsWs(SignedChar(text[i])))
        ++i;
    // Blanks or a comment after the label are fine and end the check.
    if (i >= text.size() || text[i] == ';') return;
    auto at = report_.LineStart();
    if (at) at->column = static_cast<long>(i) + 1;
    size_t start = static_cast<size_t>(SkipWs(text));
    std::string label(text.substr(start, colon - start));
    size_t end = text.find(';', i);
    // Ends before the ;, or at the end of the text when there is none. The loop below then trims
    // the blanks left before the comment.
    std::string rest(text.substr(i, end == std::string_view::npos ? end : end - i));
    while (!rest.empty() && IsWs(SignedChar(rest.back())))
        rest.pop_back();
    report_.Warn(Warning::LabelText,
                 Strprintf("%s after the label %s: is not compiled: a label line holds its label "
                           "alone; put the notes on the next line",
                           SourceReader::ShownRun(rest).c_str(), label.c_str()),
                 at);
}

bool MmlCompiler::IsMacroLine() const {
    std::string_view text = in_.LineText();
    return BeforeComment(text.substr(static_cast<size_t>(SkipWs(text))), '=');
}

void MmlCompiler::OutputLabelLine() {
    std::string_view text = in_.LineText();
    text.remove_prefix(static_cast<size_t>(SkipWs(text)));
    // Everything from the first character that is not blank up to the : is the label, blanks
    // inside it included.
    std::string_view label = text.substr(0, text.find(':'));
    if (label.empty()) {
        report_.LineError("Error: Empty Label");
        return;
    }
    out_.OutputLabelCR(label);
    // Labels and macros go into the same list of names, told apart by the last field.
    song_.facts.names.push_back({std::string(label), report_.LineStart(), "label"});
}

bool MmlCompiler::FindMacro(const std::string& name) const {
    return MacroNamed(name) != nullptr;
}

// The pointer leads into the macros_ vector, so it holds only until the next AddMacro. Names are
// unique there, because ProcessMacroLine refuses a second definition.
const MmlCompiler::Macro* MmlCompiler::MacroNamed(const std::string& name) const {
    for (const Macro& m : macros_)
        if (m.name == name) return &m;
    return nullptr;
}

void MmlCompiler::AddMacro(const std::string& name) {
    // The time base at the definition is kept to be compared with the caller's at each call. The
    // other fields start as nothing known; AddNoteToChannel and EndFlow fill them while the body
    // is compiled.
    const Channel* ch = song_.CurrentChannel();
    macros_.push_back(
        {name, ch != nullptr ? ch->timeBase : 0, false, std::nullopt, {}, false, false});
    report_.Trace("AddMac: Name At %s [%s]", Place(macros_.size()).c_str(), name.c_str());
}

// Reads name=body and makes the macro the open block. Every refusal returns 0 before a macro is
// added or a label written, so a bad line leaves the list and the output as they were.
int MmlCompiler::ProcessMacroLine() {
    SourceReader& in = in_;
    int c = in.NextInputChar();
    report_.Trace("PML: ch = %d (%c)", c, c);
    while (c != -1 && IsWs(c))
        c = in.NextInputChar();
    std::string name;
    while (IsNameChar(c)) {
        name += static_cast<char>(c);
        if (name.size() > kMaxNameLength) {
            report_.Error("Macro Name Too Long");
            return 0;
        }
        c = in.NextInputChar();
    }
    report_.Trace("PML:work->[%s]", name.c_str());
    report_.Trace("ch = %c (%d)", c, c);
    // The = has to follow the name directly: with a blank between them the line is refused.
    if (c != '=' || name.empty()) {
        report_.Error("Error In Macro Line");
        return 0;
    }
    if (song_.CurrentTrack() == nullptr || song_.CurrentChannelNo() != 0) {
        report_.LineError("Error: Macros must be in Channel 0");
        return 0;
    }
    bool found = FindMacro(name);
    if (report_.Verbose()) {
        // The distance from the start of the list, plus one, is the place that Place shows; 0
        // stands for not found.
        size_t n = found ? static_cast<size_t>(MacroNamed(name) - macros_.data()) + 1 : 0;
        report_.Trace("PML: FindMacro returned %s", Place(n).c_str());
    }
    if (found) {
        report_.LineError("Macro %s already defined! (ignoring)", name.c_str());
        return 0;
    }
    report_.Trace("Adding Macro [%s]", name.c_str());
    AddMacro(name);
    report_.Trace("PML: addMacro returned %s", Place(macros_.size()).c_str());
    report_.Trace("PML:Post");
    // The label goes out before the body, so that calls by name reach the body's first byte.
    out_.OutputLabelCR(name);
    song_.facts.names.push_back({name, report_.LineStart(), "macro"});
    // The body runs on to the next macro line or the end of channel 0's section.
    BeginBlock("macro");
    // Set after BeginBlock, which clears it. An index is kept and not a pointer, since the vector
    // may move its elements when it grows.
    openMacro_ = macros_.size() - 1;
    // The rest of the line, after the =, is the start of the body. Later lines of it are compiled
    // the same way while openMacro_ is set.
    ParseMMLLine();
    return 1;
}

// Reads a number, checks it and writes the command byte with it. A bad number is replaced, not
// dropped: @200 writes waveform 1 and counts waveform 1 as used.
void MmlCompiler::RangedCommand(const Ranged& r) {
    const SourcePlace at = report_.HerePlace(); // the command's letter
    int32_t n = GetIntValue();
    if (n < r.lo || n > r.hi) {
        report_.Error(r.badMessage);
        n = r.replacement;
    }
    report_.Trace(r.traceFmt, n);
    out_.OutputByteCodes(std::array<int, 2>{r.byte, n});
    using Kind = SourceFacts::Instrument;
    // These commands select an instrument table by number, and the number is recorded for the kind
    // of table. Other bytes match no entry and record nothing.
    static constexpr std::pair<int, Kind> kSelects[] = {{bc::kWave, Kind::Waveform},
                                                        {bc::kEnvelope, Kind::VolumeEnvelope},
                                                        {bc::kModulation, Kind::ModulationTable},
                                                        {bc::kPitchEnvelope, Kind::PitchEnvelope}};
    for (auto [byte, kind] : kSelects)
        if (byte == r.byte) song_.facts.UseInstrument(kind, n, at);
    // A relative change counts as setting the volume as well, so the warning about the default
    // volume does not fire for later notes.
    if (r.byte == bc::kVolumeChange) FlowVolume();
}

// The format must take the channel number, the channel name and the character, in this order.
void MmlCompiler::Ignoring(const char* fmt, int c) {
    report_.Error(fmt, song_.CurrentChannelNo(), song_.CurrentChannelName().c_str(), c);
}

int MmlCompiler::ProcessValueChange() {
    int c = in_.NextInputChar();
    if (EndsSilently(c)) return 1;
    // The first digit is already part of the waveform number, so it goes back before the number is
    // read.
    if (IsDigit(c)) {
        in_.ReplaceInputChar(c);
        RangedCommand(
            {0, 127, 1, "Waveform: Bad value. Forcing to 1", "Selecting Waveform %d", bc::kWave});
        return 1;
    }
    switch (c) {
    case 'E':
    case 'e':
        RangedCommand(
            {0, 127, 1, "@E: bad value. Forcing to 1", "Selecting Envelope %d", bc::kEnvelope});
        break;
    case 'D':
    case 'd':
        RangedCommand(
            {-127, 126, 0, "Detune: Bad Value. forcing to 0", "Detune By %d", bc::kDetune});
        break;
    case 'V':
    case 'v':
        RangedCommand({-31, 31, 0, "@V: value out of range. Forcing to 0", "Change Volume By %d",
                       bc::kVolumeChange});
        break;
    case 'M':
    case 'm': {
        // Not a RangedCommand, because SetMode has to check the channel as well and store the
        // mode.
        int32_t n = GetIntValue();
        if (n < 0 || n > 2) {
            report_.Error("@M: bad value. Forcing to 0");
            n = 0;
        }
        SetMode(n);
        break;
    }
    default:
        Ignoring("PVC: Channel %d [%s]: Ignoring %c", c);
        break;
    }
    return 1;
}

// Reads the letter after ^. D is handled on the spot; the other letters lead to a family whose own
// second letter, or a number for T, picks the command.
int MmlCompiler::ProcessExtensions() {
    int c = in_.NextInputChar();
    if (EndsSilently(c)) return 1;
    switch (c) {
    case 'D':
    case 'd': {
        int32_t n = GetIntValue();
        if (n < 0 || n > 15) {
            report_.Error("Set Duration: Bad Value. forcing to 0");
            n = 0;
        }
        report_.Trace("Setting Time Base duration to %d", n);
        // Goes through SetTimeBase rather than RangedCommand, as the channel must remember the
        // value for encoding its notes.
        SetTimeBase(n);
        break;
    }
    case 'M':
    case 'm':
        ProcessFrequency();
        break;
    case 'P':
    case 'p':
        ProcessPitch();
        break;
    case 'S':
    case 's':
        ProcessSweep();
        break;
    case 'T':
    case 't':
        ProcessTranspose();
        break;
    case 'F':
    case 'f':
        ProcessFades();
        break;
    default:
        Ignoring("ProcessXtension: Channel %d [%s]: Ignoring %c", c);
        break;
    }
    return 1;
}

// The second letter of a ^ extension and the command it selects.
struct LetterCommand {
    // Upper case, since LetterFamily raises the input before it compares.
    char letter;
    // Both ends are allowed. A value outside them becomes 0, so 0 has to lie within the range.
    int32_t lo, hi;
    const char* badMessage;
    const char* traceFmt;
    // Besides being written, the byte decides in RangedCommand whether an instrument is recorded.
    int byte;
};

namespace {

// The E entry writes kModulation, one of the bytes for which RangedCommand records a table in use;
// delay and correction are plain values.
constexpr LetterCommand kModulationCommands[] = {
    {'E', 0, 127, "Set Modulation Envelope: Bad Value. forcing to 0",
     "Set Modulation Envelope To %d", bc::kModulation},
    {'D', 0, 254, "Set Modulation Delay: Bad Value. forcing to 0", "Set Modulation Delay To %d",
     bc::kModDelay},
    {'C', 0, 7, "Set Modulation Correction: Bad Value. forcing to 0",
     "Set Modulation correction To %d", bc::kModCorrection},
};
constexpr LetterCommand kPitchCommands[] = {
    {'E', 0, 127, "Set Pitch Envelope: Bad Value. forcing to 0", "Set Pitch Envelope To %d",
     bc::kPitchEnvelope},
    {'D', 0, 255, "Set Pitch Delay: Bad Value. forcing to 0", "Set Pitch Delay To %d",
     bc::kPitchDelay},
};
// "Sewwp" and "Absoulte" below keep their spelling: scripts that read the console know the
// messages by these texts.
constexpr LetterCommand kSweepCommands[] = {
    {'C', -128, 128, "Set Sewwp Change: Bad Value. forcing to 0", "Set Sweep Change To %d",
     bc::kSweepChange},
    {'T', 0, 255, "Set Sweep Time: Bad Value. forcing to 0", "Set Sweep Time To %d",
     bc::kSweepTime},
};
constexpr LetterCommand kTransposeCommands[] = {
    {'A', -128, 128, "Set Transpose All: Bad Value. forcing to 0", "Set Transpose All To %d",
     bc::kTransposeAll},
    {'R', -128, 127, "Set Transpose Relative: Bad Value. forcing to 0",
     "Set Transpose Relative To %d", bc::kTransposeRelative},
};
// Has no letter, hence the 0: ProcessTranspose uses it directly when a number follows ^T, and it
// stands in no table.
constexpr LetterCommand kTransposeAbsolute = {0,
                                              -128,
                                              127,
                                              "Set Transpose Absolute: Bad Value. forcing to 0",
                                              "Set Transpose Absoulte To %d",
                                              bc::kTransposeAbsolute};
constexpr LetterCommand kFadeCommands[] = {
    {'V', -128, 127, "Set Fade Volume: Bad Value. forcing to 0", "Set Fade Volume To %d",
     bc::kFadeVolume},
    {'R', -128, 127, "Set Fade Right: Bad Value. forcing to 0", "Set Fade Right To %d",
     bc::kFadeRight},
    {'L', -128, 128, "Set Fade Left: Bad Value. forcing to 0", "Set Fade Left To %d",
     bc::kFadeLeft},
    {'O', -128, 127, "Set Fade Out: Bad Value. forcing to 0", "Set Fade Out To %d", bc::kFadeOut},
};

} // namespace

// Reads one letter, looks it up in the table and runs its command with 0 as the replacement:
// ^pe200 is over 127 and writes pitch envelope 0. An unknown letter is reported with the family's
// own text and nothing is written.
int MmlCompiler::LetterFamily(std::span<const LetterCommand> table, const char* ignoringFmt) {
    int c = in_.NextInputChar();
    if (EndsSilently(c)) return 1;
    for (const LetterCommand& cmd : table) {
        if (AsciiUpper(static_cast<char>(c)) == cmd.letter) {
            RangedCommand({cmd.lo, cmd.hi, 0, cmd.badMessage, cmd.traceFmt, cmd.byte});
            return 1;
        }
    }
    Ignoring(ignoringFmt, c);
    return 1;
}

// Serves ^M: the letters E, D and C of the modulation table follow.
int MmlCompiler::ProcessFrequency() {
    return LetterFamily(kModulationCommands, "PX-Freq: Channel %d [%s]: Ignoring %c");
}

int MmlCompiler::ProcessPitch() {
    return LetterFamily(kPitchCommands, "PX-Pitch: Channel %d [%s]: Ignoring %c");
}

int MmlCompiler::ProcessSweep() {
    return LetterFamily(kSweepCommands, "PX-Sweep: Channel %d [%s]: Ignoring %c");
}

// Decides by one character: ^T-12 is an absolute transpose, while ^TA3 and ^TR-2 go by letter.
int MmlCompiler::ProcessTranspose() {
    int c = in_.NextInputChar();
    if (EndsSilently(c)) return 1;
    // A sign or digit right after ^T is the absolute transpose's number.
    if (IsDigit(c) || c == '+' || c == '-') {
        in_.ReplaceInputChar(c);
        const LetterCommand& cmd = kTransposeAbsolute;
        RangedCommand({cmd.lo, cmd.hi, 0, cmd.badMessage, cmd.traceFmt, cmd.byte});
        return 1;
    }
    // LetterFamily reads the letter itself, so it must be unread again.
    in_.ReplaceInputChar(c);
    return LetterFamily(kTransposeCommands, "PX-Transpose: Channel %d [%s]: Ignoring %c");
}

int MmlCompiler::ProcessFades() {
    return LetterFamily(kFadeCommands, "PX-Fade: Channel %d [%s]: Ignoring %c");
}

} // namespace plinkfold
