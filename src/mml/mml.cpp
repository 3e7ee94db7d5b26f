#include "mml/mml.h"

#include <algorithm>
#include <cstdint>

#include "format/bytecode.h"
#include "format/notes.h"
#include "input/chars.h"

namespace plinkfold {

namespace bc = format;

namespace {

int noteValue(char letter, int accidental) {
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

// A character the line loop dispatches on (anything else is ignored).
bool isCommandChar(int c) {
    static constexpr std::string_view kCommands = "ABCDEFGabcdefgRr&LlOo><VvPpQqTt[]{}/('@^;";
    return c > 0 && kCommands.find(static_cast<char>(c)) != std::string_view::npos;
}

bool beforeComment(std::string_view text, char wanted) {
    for (char c : text) {
        if (c == ';') return false;
        if (c == wanted) return true;
    }
    return false;
}

// Traces show a macro record as its 1-based place in the list ("(nil)" for none) where a
// memory address would make the output differ from run to run.
std::string place(size_t n) {
    return n == 0 ? "(nil)" : strprintf("0x%zx", n);
}

} // namespace

int MmlCompiler::ParseMMLLine() {
    SourceReader& in = in_;
    int c = in.NextInputChar();
    while (c != 0 && c != -1) {
        while (c != -1 && isWS(c))
            c = in.NextInputChar();
        if (report_.verbose()) {
            report_.tracef("At (%c)[%s]\n", c, in.restOfLine().c_str());
            report_.tracef("*mmlChar = %c (%d)\n", c, c);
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
            processNote(c);
            break;
        case 'R':
        case 'r':
            processRest();
            break;
        case '&':
            report_.trace("Tie");
            out_.OutputByteCode(bc::kTie);
            break;
        case 'L':
        case 'l': {
            int32_t ticks = GetLength();
            report_.tracef("Setting Default Length To %d (Ticks)\n", ticks);
            SetDefaultLength(ticks);
            break;
        }
        case 'O':
        case 'o':
            processOctave();
            break;
        case '>':
            report_.trace("Octave Up");
            out_.OutputByteCode(bc::kOctaveUp);
            break;
        case '<':
            report_.trace("Octave Down");
            out_.OutputByteCode(bc::kOctaveDown);
            break;
        case 'V':
        case 'v':
            processVolume();
            break;
        case 'P':
        case 'p':
            processPan();
            break;
        case 'Q':
        case 'q':
            processRatio();
            break;
        case 'T':
        case 't':
            processTempo();
            break;
        case '[':
            repeats_.push_back(report_.here());
            processRepeat();
            break;
        case ']':
            close(repeats_, ']', '[');
            report_.trace("Repeat End");
            out_.OutputByteCode(bc::kRepeatEnd);
            break;
        case '{':
            sections_.push_back(report_.here());
            report_.trace("Start Section");
            out_.OutputByteCode(bc::kSectionStart);
            break;
        case '}':
            close(sections_, '}', '{');
            report_.trace("Return To Section");
            out_.OutputByteCode(bc::kSectionReturn);
            break;
        case '/':
            report_.trace("Start Jump");
            AddJumpToChannel();
            break;
        case '(':
            AddCallToChannel();
            break;
        case '\'':
            report_.trace("Return From Call");
            out_.OutputByteCode(bc::kReturn);
            break;
        case '@':
            ProcessValueChange();
            break;
        case '^':
            ProcessExtensions();
            break;
        default:
            ignoredRun(c);
            break;
        }
        c = in.NextInputChar();
        if (report_.verbose()) {
            report_.tracef("buffer[%s] @ %d of %d\n", in.restOfLine().c_str(),
                           static_cast<int>(in.position()), static_cast<int>(in.line().size()));
            report_.tracef("-mmlChar = %c (%d)\n", c, c);
        }
    }
    report_.tracef(":mmlChar = %c (%d)\n", c, c);
    return 1;
}

// One message for a run of ignored characters of one kind: a stray word or number is one
// mistake, however long.
void MmlCompiler::ignoredRun(int c) {
    std::string run = in_.takeRun(c, [](int next) { return !isCommandChar(next); });
    if (run.size() == 1) {
        report_.errorf("Channel %d [%s]: Ignoring %c (%d)\n", song_.CurrentChannelNo(),
                       song_.CurrentChannelName().c_str(), c, c);
    } else {
        report_.errorf("Channel %d [%s]: Ignoring %s (%zu characters)\n", song_.CurrentChannelNo(),
                       song_.CurrentChannelName().c_str(), SourceReader::shownRun(run).c_str(),
                       run.size());
    }
}

void MmlCompiler::close(std::vector<std::optional<SourcePosition>>& open, char closing,
                        char opening) {
    if (!open.empty()) {
        open.pop_back();
        return;
    }
    report_.warnHere(Warning::StrayClose,
                     strprintf("%c without a %c before it in this %s: the driver has nothing to "
                               "close",
                               closing, opening, block_));
}

void MmlCompiler::beginBlock(const char* what) {
    block_ = what;
    openMacro_.reset();
    repeats_.clear();
    sections_.clear();
}

void MmlCompiler::endBlock() {
    auto unclosed = [this](const std::vector<std::optional<SourcePosition>>& open, char opening,
                           char closing, const char* what) {
        for (const auto& at : open)
            report_.warn(Warning::UnclosedRepeat,
                         strprintf("%c still open at the end of the %s: a %c closes %s", opening,
                                   block_, closing, what),
                         at);
    };
    unclosed(repeats_, '[', ']', "the repeat");
    unclosed(sections_, '{', '}', "the section");
    openMacro_.reset();
    repeats_.clear();
    sections_.clear();
}

// A length that its byte cannot hold plays another length: say which, and how to get it.
void MmlCompiler::checkLength(const char* what, int32_t ticks,
                              const std::optional<SourcePosition>& at) {
    const Channel* ch = song_.currentChannel();
    if (ch == nullptr || ticks <= 0 || !report_.wants(Warning::LengthOverflow)) return;
    const int32_t base = ch->timeBase;
    bc::EncodedNote e = bc::encodeNote(0, ticks, base);
    auto next =
        e.size > 1 ? std::optional<uint8_t>(static_cast<uint8_t>(e.bytes[1])) : std::nullopt;
    auto played = bc::decodeNote(e.bytes[0], next, base);
    if (!played || static_cast<int32_t>(played->ticks) == ticks) return;
    std::string text =
        strprintf("A %s of %d ticks is written as %u ticks: ", what, ticks, played->ticks);
    if (base == 0) {
        text += "a length byte holds 1 to 256; tie notes (&) for a longer length";
    } else {
        text += strprintf("in time base %d a length is %d to %d ticks in steps of %d; tie notes "
                          "(&) or change the time base (^D) for this one",
                          base, base, 16 * base, base);
    }
    report_.warn(Warning::LengthOverflow, text, at);
}

void MmlCompiler::processNote(int c) {
    SourceReader& in = in_;
    const auto at = report_.here(); // the note's letter
    in.ReplaceInputChar(c);
    int note = GetNote();
    int32_t ticks = GetLength();
    if (ticks == 0) report_.error("Invalid Length?");
    checkLength("note", ticks, at);
    if (const Channel* ch = song_.currentChannel(); ch != nullptr && ch->mode == 1)
        song_.facts.useDrum((note >> 4) - 1, at);
    if (report_.verbose()) {
        report_.tracef("Note %.2x, Ticks %d\n", note, ticks);
        // "bufer" as the trace has always said it: scripts that read traces know it so.
        report_.tracef("bufer[%s] @ %d of %d\n", in.restOfLine().c_str(),
                       static_cast<int>(in.position()), static_cast<int>(in.line().size()));
        report_.tracef("Note Length: %d\n", ticks);
    }
    AddNoteToChannel(note, ticks);
}

void MmlCompiler::processRest() {
    const auto at = report_.here(); // the R
    int32_t ticks = GetLength();
    report_.tracef("Rest: %.2x, %d\n", 0, ticks);
    if (ticks == 0) report_.error("Invalid Length?");
    checkLength("rest", ticks, at);
    AddNoteToChannel(bc::kRest, ticks);
}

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
    return noteValue(asciiUpper(static_cast<char>(letter)), accidental);
}

int32_t MmlCompiler::GetLength() {
    SourceReader& in = in_;
    Channel* ch = song_.currentChannel();
    int c = in.NextInputChar();
    if (report_.verbose()) report_.tracef("Length (%c)[%s]\n", c, in.restOfLine().c_str());
    if (song_.CurrentTrack() == nullptr) {
        report_.error("GetLength: Error Getting Track Pointer");
        return 0;
    }
    if (ch == nullptr) {
        report_.error("GetLength: Error Getting Channel Pointer");
        return 0;
    }
    int32_t ticks;
    if (isDigit(c)) {
        in.ReplaceInputChar(c);
        int32_t n = GetIntValue();
        ticks = n > 0 ? ch->wholeTicks / n : 0; // a length number 0 gives 0 ticks
    } else {
        ticks = ch->defaultLength;
        in.ReplaceInputChar(c);
    }
    int32_t half = ticks;
    c = in.NextInputChar();
    while (c == '.') {
        half /= 2;
        ticks += half;
        c = in.NextInputChar();
    }
    if (report_.verbose()) {
        report_.tracef("Length (%c)[%s]\n", c, in.restOfLine().c_str());
        report_.tracef("Ticks: %d\n", ticks);
    }
    in.ReplaceInputChar(c);
    return ticks;
}

int32_t MmlCompiler::GetIntValue() {
    return in_.GetIntValue();
}

int MmlCompiler::AddNoteToChannel(int note, int32_t ticks) {
    Channel* ch = song_.currentChannel();
    if (song_.CurrentTrack() == nullptr) {
        report_.error("AddNoteToChannel: Error Getting Track Pointer");
        return 0;
    }
    if (ch == nullptr) {
        report_.error("AddNoteToChannel: Error Getting Channel Pointer");
        return 0;
    }
    if (openMacro_) macros_[*openMacro_].hasNotes = true;
    format::EncodedNote encoded = format::encodeNote(note, ticks, ch->timeBase);
    for (int i = 0; i < encoded.size; ++i)
        out_.OutputByteCode(encoded.bytes[static_cast<size_t>(i)]);
    return 1;
}

int MmlCompiler::SetDefaultLength(int32_t ticks) {
    if (song_.CurrentTrack() == nullptr) {
        report_.error("SetDefaultLength: Error Getting Track Pointer");
        return 0;
    }
    if (!song_.setDefaultLength(ticks)) {
        report_.error("SetDefaultLength: Error Getting Channel Pointer");
        return 0;
    }
    return 1;
}

int MmlCompiler::SetOctave(int32_t octave) {
    out_.OutputByteCode(bc::kOctaveBase + octave);
    return 1;
}

int MmlCompiler::SetPanning(int32_t left, int32_t right) {
    out_.OutputByteCode(bc::kPan);
    out_.OutputByteCode(bc::panByte(left, right));
    return 1;
}

int MmlCompiler::SetTimeBase(int32_t value) {
    Channel* ch = song_.currentChannel();
    if (song_.CurrentTrack() == nullptr) {
        report_.error("SetTimeBase: Error Getting Track Pointer");
        return 0;
    }
    if (ch == nullptr) {
        report_.error("SetTimeBase: Error Getting Channel Pointer");
        return 0;
    }
    ch->timeBase = value;
    out_.OutputByteCode(bc::kTimeBase);
    out_.OutputByteCode(value);
    return 1;
}

int MmlCompiler::SetMode(int32_t mode) {
    if (song_.CurrentTrack() == nullptr) {
        report_.error("SetMode: Error Getting Track Pointer");
        return 0;
    }
    int ch = song_.CurrentChannelNo();
    if (mode != 0 && ch != 0 && ch != 5 && ch != 6) {
        report_.errorf("SetMode Error: Bad Channel (%d) for mode %d\n", ch, mode);
        return 0;
    }
    report_.tracef("Setting Mode to %d\n", mode);
    if (Channel* current = song_.currentChannel()) current->mode = mode;
    out_.OutputByteCode(bc::kMode);
    out_.OutputByteCode(mode);
    return 1;
}

int MmlCompiler::SetTempo(int32_t tempo) {
    Channel* ch = song_.currentChannel();
    if (ch == nullptr) {
        if (song_.CurrentTrack() != nullptr)
            report_.error("SetTempo: Error Getting Channel Pointer");
        return 0;
    }
    ch->tempo = tempo;
    report_.tracef("SetTempo: Tempo Now %d\n", tempo);
    out_.OutputByteCode(bc::kTempo);
    out_.OutputByteCode(tempo);
    return 1;
}

void MmlCompiler::processOctave() {
    int32_t n = GetIntValue();
    if (n < 1 || n > 7) {
        report_.errorf("Error: Octave %d: Out Of Range [1-7]\n", n);
        return;
    }
    report_.tracef("Octave %d\n", n);
    SetOctave(n);
}

void MmlCompiler::processVolume() {
    int32_t n = GetIntValue();
    if (n < 0 || n > 31) {
        report_.errorf("Error: Volume %d: Out Of Range [0-31]\n", n);
        return;
    }
    report_.tracef("Volume %d\n", n);
    out_.OutputByteCode(bc::kVolume);
    out_.OutputByteCode(n);
}

void MmlCompiler::processPan() {
    int32_t left = GetIntValue();
    if (left < 0 || left > 15) {
        report_.error("Pan Left out of range. Forcing to 15");
        left = 15;
    }
    int c = in_.NextInputChar();
    if (c != ',') {
        report_.error("Bad Pan Value: No Comma!");
        in_.ReplaceInputChar(c);
    }
    int32_t right = GetIntValue();
    if (right < 0 || right > 15) {
        report_.error("Pan Right out of range. Forcing to 15");
        right = 15;
    }
    report_.tracef("Pan: %d, %d\n", left, right);
    SetPanning(left, right);
}

void MmlCompiler::processRatio() {
    int32_t n = GetIntValue();
    if (n < 1 || n > 8) {
        report_.error("On/Off ratio (Q): Invalid Value. Forcing to 8");
        n = 8;
    }
    report_.tracef("On/Off Ratio %d/8\n", n);
    out_.OutputByteCode(bc::kOnOffRatio);
    out_.OutputByteCode(n);
}

void MmlCompiler::processTempo() {
    int32_t n = GetIntValue();
    Track* t = song_.CurrentTrack();
    if (t != nullptr && t->isSubTrack) {
        report_.error("Error: Tempos Not Allowed In Sub-Tracks");
        return;
    }
    if (n < 35 || n > 255) {
        report_.errorf("Error: Tempo %d: Out Of Range [35-255]\n", n);
        return;
    }
    report_.tracef("Tempo %d\n", n);
    SetTempo(n);
}

void MmlCompiler::processRepeat() {
    int32_t n = GetIntValue();
    if (n < 0 || n > 255) {
        report_.error("Invalid repeat count: forcing to 2");
        n = 2;
    }
    report_.tracef("Repeat: %d times\n", n);
    out_.OutputByteCode(bc::kRepeatStart);
    out_.OutputByteCode(n);
}

// Reads a name of name characters; returns the character that ended it, or 0 (with the
// message) when the name grew past its limit.
int MmlCompiler::readName(std::string& name, const char* tooLong) {
    int c = in_.NextInputChar();
    while (isNameChar(c)) {
        name += static_cast<char>(c);
        if (name.size() > kMaxNameLength) {
            report_.error(tooLong);
            return 0;
        }
        c = in_.NextInputChar();
    }
    return c;
}

int MmlCompiler::AddJumpToChannel() {
    const auto at = report_.here(); // the opening /
    int c = in_.NextInputChar();
    if (c == 0 || c == -1) return 0;
    in_.ReplaceInputChar(c);
    std::string label;
    c = readName(label, "Error: Label Too Long");
    if (c == 0 && label.size() > kMaxNameLength) return 0;
    if (c != '/') {
        report_.error("Jump Call Missing '/'");
        return 0;
    }
    if (label.empty()) {
        report_.error("Error: Empty Label");
        return 0;
    }
    out_.OutputByteCode(bc::kJump);
    out_.OutputReference(label);
    song_.facts.jumps.push_back({label, at});
    return 1;
}

int MmlCompiler::AddCallToChannel() {
    const auto at = report_.here(); // the (
    int c = in_.NextInputChar();
    if (c == 0 || c == -1) return 0;
    in_.ReplaceInputChar(c);
    std::string name;
    c = readName(name, "Error: Macro Name Too Long");
    if (c == 0 && name.size() > kMaxNameLength) return 0;
    if (c != ')') {
        report_.error("Macro Call Missing ')'");
        return 0;
    }
    if (name.empty()) {
        report_.error("Error: Empty Macro Name");
        return 0;
    }
    if (!findMacro(name)) {
        report_.errorf("Can't Locate Macro [%s]\n", name.c_str());
        return 0;
    }
    out_.OutputByteCode(bc::kCall);
    out_.OutputReference(name);
    // A macro's notes were written in the time base it was compiled in.
    const Macro* m = macro(name);
    const Channel* ch = song_.currentChannel();
    if (m->hasNotes && ch != nullptr && ch->timeBase != m->timeBase)
        report_.warn(Warning::TimeBase,
                     strprintf("Macro %s was compiled in time base %d (channel 0's) and is called "
                               "in time base %d: its notes play other lengths here",
                               name.c_str(), m->timeBase, ch->timeBase),
                     at);
    return 1;
}

bool MmlCompiler::isLabelLine() const {
    std::string_view text = in_.lineText();
    return beforeComment(text.substr(static_cast<size_t>(skipWS(text))), ':');
}

bool MmlCompiler::isMacroLine() const {
    std::string_view text = in_.lineText();
    return beforeComment(text.substr(static_cast<size_t>(skipWS(text))), '=');
}

void MmlCompiler::outputLabelLine() {
    std::string_view text = in_.lineText();
    text.remove_prefix(static_cast<size_t>(skipWS(text)));
    std::string_view label = text.substr(0, text.find(':'));
    if (label.empty()) {
        report_.lineError("Error: Empty Label");
        return;
    }
    out_.OutputLabelCR(label);
    song_.facts.names.push_back({std::string(label), report_.lineStart(), "label"});
}

bool MmlCompiler::findMacro(const std::string& name) const {
    return macro(name) != nullptr;
}

const MmlCompiler::Macro* MmlCompiler::macro(const std::string& name) const {
    for (const Macro& m : macros_)
        if (m.name == name) return &m;
    return nullptr;
}

void MmlCompiler::addMacro(const std::string& name) {
    const Channel* ch = song_.currentChannel();
    macros_.push_back({name, ch != nullptr ? ch->timeBase : 0, false});
    report_.tracef("AddMac: Name At %s [%s]\n", place(macros_.size()).c_str(), name.c_str());
}

int MmlCompiler::processMacroLine() {
    SourceReader& in = in_;
    int c = in.NextInputChar();
    report_.tracef("PML: ch = %d (%c)\n", c, c);
    while (c != -1 && isWS(c))
        c = in.NextInputChar();
    std::string name;
    while (isNameChar(c)) {
        name += static_cast<char>(c);
        if (name.size() > kMaxNameLength) {
            report_.error("Macro Name Too Long");
            return 0;
        }
        c = in.NextInputChar();
    }
    report_.tracef("PML:work->[%s]\n", name.c_str());
    report_.tracef("ch = %c (%d)\n", c, c);
    if (c != '=' || name.empty()) {
        report_.error("Error In Macro Line");
        return 0;
    }
    if (song_.CurrentTrack() == nullptr || song_.CurrentChannelNo() != 0) {
        report_.lineError("Error: Macros must be in Channel 0");
        return 0;
    }
    bool found = findMacro(name);
    if (report_.verbose()) {
        size_t n = found ? static_cast<size_t>(macro(name) - macros_.data()) + 1 : 0;
        report_.tracef("PML: FindMacro returned %s\n", place(n).c_str());
    }
    if (found) {
        report_.lineErrorf("Macro %s already defined! (ignoring)\n", name.c_str());
        return 0;
    }
    report_.tracef("Adding Macro [%s]\n", name.c_str());
    addMacro(name);
    report_.tracef("PML: addMacro returned %s\n", place(macros_.size()).c_str());
    report_.trace("PML:Post");
    out_.OutputLabelCR(name);
    song_.facts.names.push_back({name, report_.lineStart(), "macro"});
    // The body runs on to the next macro line or the end of channel 0's section.
    beginBlock("macro");
    openMacro_ = macros_.size() - 1;
    ParseMMLLine();
    return 1;
}

void MmlCompiler::rangedCommand(const Ranged& r) {
    const auto at = report_.here(); // the command's letter
    int32_t n = GetIntValue();
    if (n < r.lo || n > r.hi) {
        report_.error(r.badMessage);
        n = r.replacement;
    }
    report_.tracef(r.traceFmt, n);
    out_.OutputByteCode(r.byte);
    out_.OutputByteCode(n);
    using Kind = SourceFacts::Instrument;
    static constexpr std::pair<int, Kind> kSelects[] = {{bc::kWave, Kind::Waveform},
                                                        {bc::kEnvelope, Kind::VolumeEnvelope},
                                                        {bc::kModulation, Kind::ModulationTable},
                                                        {bc::kPitchEnvelope, Kind::PitchEnvelope}};
    for (auto [byte, kind] : kSelects)
        if (byte == r.byte) song_.facts.useInstrument(kind, n, at);
}

void MmlCompiler::ignoring(const char* fmt, int c) {
    report_.errorf(fmt, song_.CurrentChannelNo(), song_.CurrentChannelName().c_str(), c);
}

int MmlCompiler::ProcessValueChange() {
    int c = in_.NextInputChar();
    if (endsSilently(c)) return 1;
    if (isDigit(c)) {
        in_.ReplaceInputChar(c);
        rangedCommand(
            {0, 127, 1, "Waveform: Bad value. Forcing to 1", "Selecting Waveform %d\n", bc::kWave});
        return 1;
    }
    switch (c) {
    case 'E':
    case 'e':
        rangedCommand(
            {0, 127, 1, "@E: bad value. Forcing to 1", "Selecting Envelope %d\n", bc::kEnvelope});
        break;
    case 'D':
    case 'd':
        rangedCommand(
            {-127, 126, 0, "Detune: Bad Value. forcing to 0", "Detune By %d\n", bc::kDetune});
        break;
    case 'V':
    case 'v':
        rangedCommand({-31, 31, 0, "@V: value out of range. Forcing to 0", "Change Volume By %d\n",
                       bc::kVolumeChange});
        break;
    case 'M':
    case 'm': {
        int32_t n = GetIntValue();
        if (n < 0 || n > 2) {
            report_.error("@M: bad value. Forcing to 0");
            n = 0;
        }
        SetMode(n);
        break;
    }
    default:
        ignoring("PVC: Channel %d [%s]: Ignoring %c\n", c);
        break;
    }
    return 1;
}

int MmlCompiler::ProcessExtensions() {
    int c = in_.NextInputChar();
    if (endsSilently(c)) return 1;
    switch (c) {
    case 'D':
    case 'd': {
        int32_t n = GetIntValue();
        if (n < 0 || n > 15) {
            report_.error("Set Duration: Bad Value. forcing to 0");
            n = 0;
        }
        report_.tracef("Setting Time Base duration to %d\n", n);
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
        ignoring("ProcessXtension: Channel %d [%s]: Ignoring %c\n", c);
        break;
    }
    return 1;
}

// The second letter of a ^ extension and the command it selects.
struct LetterCommand {
    char letter;
    int32_t lo, hi;
    const char* badMessage;
    const char* traceFmt;
    int byte;
};

namespace {

constexpr LetterCommand kModulationCommands[] = {
    {'E', 0, 127, "Set Modulation Envelope: Bad Value. forcing to 0",
     "Set Modulation Envelope To %d\n", bc::kModulation},
    {'D', 0, 254, "Set Modulation Delay: Bad Value. forcing to 0", "Set Modulation Delay To %d\n",
     bc::kModDelay},
    {'C', 0, 7, "Set Modulation Correction: Bad Value. forcing to 0",
     "Set Modulation correction To %d\n", bc::kModCorrection},
};
constexpr LetterCommand kPitchCommands[] = {
    {'E', 0, 127, "Set Pitch Envelope: Bad Value. forcing to 0", "Set Pitch Envelope To %d\n",
     bc::kPitchEnvelope},
    {'D', 0, 255, "Set Pitch Delay: Bad Value. forcing to 0", "Set Pitch Delay To %d\n",
     bc::kPitchDelay},
};
// "Sewwp" and "Absoulte" below keep their spelling: scripts that read the console know the
// messages by these texts.
constexpr LetterCommand kSweepCommands[] = {
    {'C', -128, 128, "Set Sewwp Change: Bad Value. forcing to 0", "Set Sweep Change To %d\n",
     bc::kSweepChange},
    {'T', 0, 255, "Set Sweep Time: Bad Value. forcing to 0", "Set Sweep Time To %d\n",
     bc::kSweepTime},
};
constexpr LetterCommand kTransposeCommands[] = {
    {'A', -128, 128, "Set Transpose All: Bad Value. forcing to 0", "Set Transpose All To %d\n",
     bc::kTransposeAll},
    {'R', -128, 127, "Set Transpose Relative: Bad Value. forcing to 0",
     "Set Transpose Relative To %d\n", bc::kTransposeRelative},
};
constexpr LetterCommand kTransposeAbsolute = {0,
                                              -128,
                                              127,
                                              "Set Transpose Absolute: Bad Value. forcing to 0",
                                              "Set Transpose Absoulte To %d\n",
                                              bc::kTransposeAbsolute};
constexpr LetterCommand kFadeCommands[] = {
    {'V', -128, 127, "Set Fade Volume: Bad Value. forcing to 0", "Set Fade Volume To %d\n",
     bc::kFadeVolume},
    {'R', -128, 127, "Set Fade Right: Bad Value. forcing to 0", "Set Fade Right To %d\n",
     bc::kFadeRight},
    {'L', -128, 128, "Set Fade Left: Bad Value. forcing to 0", "Set Fade Left To %d\n",
     bc::kFadeLeft},
    {'O', -128, 127, "Set Fade Out: Bad Value. forcing to 0", "Set Fade Out To %d\n", bc::kFadeOut},
};

} // namespace

int MmlCompiler::letterFamily(std::span<const LetterCommand> table, const char* ignoringFmt) {
    int c = in_.NextInputChar();
    if (endsSilently(c)) return 1;
    for (const LetterCommand& cmd : table) {
        if (asciiUpper(static_cast<char>(c)) == cmd.letter) {
            rangedCommand({cmd.lo, cmd.hi, 0, cmd.badMessage, cmd.traceFmt, cmd.byte});
            return 1;
        }
    }
    ignoring(ignoringFmt, c);
    return 1;
}

int MmlCompiler::ProcessFrequency() {
    return letterFamily(kModulationCommands, "PX-Freq: Channel %d [%s]: Ignoring %c\n");
}

int MmlCompiler::ProcessPitch() {
    return letterFamily(kPitchCommands, "PX-Pitch: Channel %d [%s]: Ignoring %c\n");
}

int MmlCompiler::ProcessSweep() {
    return letterFamily(kSweepCommands, "PX-Sweep: Channel %d [%s]: Ignoring %c\n");
}

int MmlCompiler::ProcessTranspose() {
    int c = in_.NextInputChar();
    if (endsSilently(c)) return 1;
    // A sign or digit right after ^T is the absolute transpose's number.
    if (isDigit(c) || c == '+' || c == '-') {
        in_.ReplaceInputChar(c);
        const LetterCommand& cmd = kTransposeAbsolute;
        rangedCommand({cmd.lo, cmd.hi, 0, cmd.badMessage, cmd.traceFmt, cmd.byte});
        return 1;
    }
    in_.ReplaceInputChar(c);
    return letterFamily(kTransposeCommands, "PX-Transpose: Channel %d [%s]: Ignoring %c\n");
}

int MmlCompiler::ProcessFades() {
    return letterFamily(kFadeCommands, "PX-Fade: Channel %d [%s]: Ignoring %c\n");
}

} // namespace plinkfold
