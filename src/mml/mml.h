// The MML compiler: the line loop and every command it dispatches, macros and labels. It
// compiles the rest of the current source line into the current channel of the song.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/diagnostic.h"
#include "input/source_reader.h"
#include "output/writer.h"
#include "song/song.h"

namespace plinkfold {

struct LetterCommand;

class MmlCompiler {
  public:
    static constexpr size_t kMaxNameLength = 31;

    MmlCompiler(SourceReader& in, OutputWriter& out, Song& song, Reporter& report)
        : in_(in), out_(out), song_(song), report_(report) {}

    int ProcessMMLLine() { return ParseMMLLine(); }
    int ParseMMLLine();

    int GetNote();
    int32_t GetLength();
    int32_t GetIntValue();
    int AddNoteToChannel(int note, int32_t ticks);
    int SetDefaultLength(int32_t ticks);

    int SetOctave(int32_t octave);
    int SetPanning(int32_t left, int32_t right);
    int SetTimeBase(int32_t value);
    int SetMode(int32_t mode);
    int SetTempo(int32_t tempo);

    int AddJumpToChannel();
    int AddCallToChannel();

    bool IsLabelLine() const;
    void OutputLabelLine();
    bool IsMacroLine() const;
    int ProcessMacroLine();
    bool FindMacro(const std::string& name) const;
    void AddMacro(const std::string& name);

    int ProcessValueChange();
    int ProcessExtensions();

    // A line whose first mark is # or //, meant as a comment, is read as a label or macro
    // line: say so at the mark. True when it warned.
    bool WarnCommentLine();
    // Text after the : of a label line, which is not compiled.
    void WarnLabelText();

    // The code of one channel section or macro body begins or ends: a [ or { still open at
    // its end is reported.
    void BeginBlock(const char* what);
    void EndBlock();

  private:
    struct Ranged {
        int32_t lo, hi, replacement;
        const char* badMessage;
        const char* traceFmt;
        int byte;
    };
    // Reads a number, replaces a bad one with a message, traces and writes command + value.
    void RangedCommand(const Ranged& r);
    void Ignoring(const char* fmt, int c);
    void IgnoredRun(int c);
    void ProcessNote(int c);
    void ProcessRest();
    void ProcessOctave();
    void ProcessVolume();
    void ProcessPan();
    void ProcessRatio();
    void ProcessTempo();
    void ProcessRepeat();
    int ReadName(std::string& name, const char* tooLong);
    int LetterFamily(std::span<const LetterCommand> table, const char* ignoringFmt);
    int ProcessFrequency();
    int ProcessPitch();
    int ProcessSweep();
    int ProcessTranspose();
    int ProcessFades();
    // The octave as the code compiled so far leaves it: set by O, or moved by > and < from
    // where the code was entered (a macro body), or unknown.
    struct Octave {
        enum class Kind { Unknown, Relative, Absolute } kind = Kind::Absolute;
        int value = 4;
    };
    struct OpenRepeat {
        uint64_t start;
        int32_t count;
        size_t bars; // bar lines before it
        Octave octave;
    };
    // What the block being compiled does over time: the ticks of its notes and rests with
    // repeats counted out, its bar lines, its octave and whether it sets a volume.
    struct Flow {
        uint64_t ticks = 0;
        bool following = true; // false between blocks
        bool timed = true;     // false after a jump or a call of unknown length
        std::vector<OpenRepeat> repeats;
        std::vector<BarLine> bars;
        Octave octave;
        std::optional<SourcePosition> outOfRange; // the step that left octaves 1 to 7
        std::string outOfRangeText;
        bool volumeSet = true; // false: the channel plays at the default prologue's volume
        bool volumeBeforeNotes = false;
        bool hasNotes = false;
    };
    struct Macro {
        std::string name;
        int32_t timeBase; // channel 0's when the macro was compiled
        bool hasNotes;
        // What a call does, as its body was compiled.
        std::optional<uint64_t> ticks;
        Octave octave;
        bool setsVolume = false, volumeBeforeNotes = false;
    };
    const Macro* MacroNamed(const std::string& name) const;
    bool Close(std::vector<std::optional<SourcePosition>>& open, char closing, char opening);
    // The checks that follow the code over time.
    void BeginFlow(bool macro);
    void EndFlow();
    void FlowNote(int32_t ticks, bool rest, const SourcePlace& at);
    void FlowOctaveStep(int step);
    void FlowCall(const Macro& m, const SourcePlace& at);
    void FlowRepeatEnd();
    void FlowBarLine();
    void FlowVolume();
    void CheckOctave(const SourcePlace& at, const std::string& what);
    // A # or // where a comment seems meant, at the character just read (`mark`).
    void WarnCommentMark(const char* mark);
    void CheckLength(const char* what, int32_t ticks, const SourcePlace& at);
    // After a prefix or first letter: true when the command ends silently here.
    static bool EndsSilently(int c) { return c == 0 || c == -1 || c == ' '; }

    SourceReader& in_;
    OutputWriter& out_;
    Song& song_;
    Reporter& report_;
    std::vector<Macro> macros_;
    // The [ and { still open in the current block, where they stand.
    std::vector<std::optional<SourcePosition>> repeats_, sections_;
    const char* block_ = "channel";
    std::optional<size_t> openMacro_; // the macro whose body is being compiled
    Flow flow_;
    // Channel 0's octave at the end of its own code, for the sound channels of its track.
    Octave channel0Octave_;
    size_t channel0Track_ = 0; // the track (1-based place) it belongs to
    bool defaultVolumeWarned_ = false;
    bool falseComment_ = false; // the line's rest follows a # or // taken for a comment
};

} // namespace plinkfold
