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
    struct Macro {
        std::string name;
        int32_t timeBase; // channel 0's when the macro was compiled
        bool hasNotes;
    };
    const Macro* MacroNamed(const std::string& name) const;
    void Close(std::vector<std::optional<SourcePosition>>& open, char closing, char opening);
    void CheckLength(const char* what, int32_t ticks, const std::optional<SourcePosition>& at);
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
};

} // namespace plinkfold
