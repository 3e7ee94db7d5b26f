// The named warnings: what a compile or a preview adds on top of the program's own messages
// to catch mistakes where they are made. Each can be turned on and off by name, and made an
// error by name, in the compiler and the player alike.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace plinkfold {

// One row a warning: its enumerator, its name (-WNAME), whether it is on by default, and the
// one line that --help and the reference give it. The compiler's come first, then the
// player's (found while the driver model plays the song).
#define PLINKFOLD_WARNINGS(X)                                                                      \
    X(UndefinedLabel, "undefined-label", true, "a jump to a label that nothing defines")           \
    X(DuplicateName, "duplicate-name", true, "a name the output defines twice")                    \
    X(BadName, "bad-name", true, "a name the assembler cannot take as a symbol")                   \
    X(UnclosedRepeat, "unclosed-repeat", true, "a [ or { still open at the end of its code")       \
    X(StrayClose, "stray-close", true, "a ] or } without its opening")                             \
    X(LengthOverflow, "length-overflow", true, "a length that its byte cannot hold")               \
    X(MarkerValue, "marker-value", true, "a value written as the byte of a table marker")          \
    X(MissingInstrument, "missing-instrument", true,                                               \
      "an instrument number the file does not define")                                             \
    X(TimeBase, "time-base", true, "a macro called in another time base than it was compiled in")  \
    X(UnknownSection, "unknown-section", true,                                                     \
      "a line that looks like a section keyword but is none")                                      \
    X(CommentMark, "comment-mark", true, "a # or // written as a comment in MML data")             \
    X(NonAscii, "non-ascii", true,                                                                 \
      "a byte above 127 in a line, which the reader skips as a blank")                             \
    X(LabelText, "label-text", true, "text after the : of a label line, which is not compiled")    \
    X(OctaveRange, "octave-range", true, "> or < taking the octave past 7 or below 1")             \
    X(MissingNumber, "missing-number", true, "V without its number, which sets volume 0")          \
    X(DefaultVolume, "default-volume", true, "a channel left at the default volume 8, no V set")   \
    X(LineEnds, "line-ends", true, "carriage returns that end no line (old Mac line ends)")        \
    X(NameCut, "name-cut", true, "a header whose name stops at a character a name cannot hold")    \
    X(BarLength, "bar-length", true,                                                               \
      "a bar of other ticks than the channel's first, or out of step")                             \
    X(NoData, "no-data", true, "the player: a channel reads where the song has no data")           \
    X(NoCommand, "no-command", true, "the player: a byte that is no command of the driver")        \
    X(UnmatchedEnd, "unmatched-end", true,                                                         \
      "the player: a return or repeat end that nothing started")                                   \
    X(TooDeep, "too-deep", true,                                                                   \
      "the player: repeats or calls nested deeper than the driver allows")                         \
    X(UnknownMode, "unknown-mode", true, "the player: a channel mode the driver lacks")            \
    X(NoteRange, "note-range", true, "the player: a note outside the chip's range")                \
    X(MissingEntry, "missing-entry", true,                                                         \
      "the player: an instrument, envelope or wave the compiled song lacks")                       \
    X(NoiseChannel, "noise-channel", true,                                                         \
      "the player: noise or drums on a channel without noise")                                     \
    X(SilentEnvelope, "silent-envelope", true,                                                     \
      "the player: a volume envelope silent while the key is down")                                \
    X(EndlessLoop, "endless-loop", true, "the player: a loop that plays no note (stopped)")        \
    X(RollCut, "roll-cut", true, "the player: a --roll of more notes than it holds, cut short")

enum class Warning {
#define PLINKFOLD_WARNING_ENUM(id, name, on, about) id,
    PLINKFOLD_WARNINGS(PLINKFOLD_WARNING_ENUM)
#undef PLINKFOLD_WARNING_ENUM
};

struct WarningInfo {
    Warning id;
    std::string_view name;
    bool onByDefault;
    std::string_view about;
};

// Every warning, in the order of the enumeration.
inline constexpr WarningInfo kWarnings[] = {
#define PLINKFOLD_WARNING_ROW(id, name, on, about) {Warning::id, name, on, about},
    PLINKFOLD_WARNINGS(PLINKFOLD_WARNING_ROW)
#undef PLINKFOLD_WARNING_ROW
};

inline constexpr size_t kWarningCount = std::size(kWarnings);

constexpr std::string_view WarningName(Warning w) {
    return kWarnings[static_cast<size_t>(w)].name;
}

std::optional<Warning> WarningNamed(std::string_view name);

// Which warnings are on, and which of them fail a file: as the table says until the options
// change it.
class WarningSet {
  public:
    WarningSet();
    bool Has(Warning w) const { return on_.test(Index(w)); }
    void Set(Warning w, bool on) { on_.set(Index(w), on); }
    void SetAll(bool on) { on ? on_.set() : on_.reset(); }
    // -Werror=NAME (which turns NAME on as well) and -Wno-error=NAME; with -Werror every
    // warning but those of -Wno-error=NAME is an error.
    void SetError(Warning w, bool error);
    void SetAllErrors(bool on) { allErrors_ = on; }
    bool AllErrors() const { return allErrors_; }
    bool IsError(Warning w) const;

  private:
    static size_t Index(Warning w) { return static_cast<size_t>(w); }
    std::bitset<kWarningCount> on_;
    std::bitset<kWarningCount> error_;   // -Werror=NAME
    std::bitset<kWarningCount> noError_; // -Wno-error=NAME
    bool allErrors_ = false;             // -Werror
};

// What one command-line argument did to the warnings.
enum class WarningOption {
    NotOne,      // no -W option, nor -w
    Taken,       // applied
    UnknownName, // -W... naming no warning
};

// Applies -WNAME, -Wno-NAME, -Wall, -w, -Werror, -Werror=NAME and -Wno-error=NAME, as gcc and
// clang spell them. -w also sets `noWarnings` (no reason lines either) and -Wall clears it.
WarningOption ApplyWarningOption(std::string_view arg, WarningSet& set, bool& noWarnings);

// Every warning's name, with ", " between them, for the message about an unknown one.
std::string WarningNameList();

// The table for --help: one line a warning, its name and what it catches, each line
// indented by two spaces and ended.
std::string WarningHelp();

} // namespace plinkfold
