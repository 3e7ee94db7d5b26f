// Directive lines: the keyword tests, the directive codes and the header-line grammar
// (an optional number and an optional name, in either order).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/keywords.h"

namespace plinkfold {

// True when the line, after its leading blanks, begins with the keyword in any case.
bool HasKeyword(std::string_view line, Keyword k);

// Directive codes of the current line.
enum Directive : int {
    kEndOfInput = -1,
    kTrackLine = 1,
    kSubTrackLine = 2,
    kChannelLine = 3,
    kDataLine = 4,
    kEnvelopeLine = 10,
    kWaveLine = 11,
    kAdsrLine = 12,
    kModLine = 13,
    kPitchLine = 14,
    kPercLine = 15,
};

int ClassifyLine(bool atEof, std::string_view line);

// For a line that begins with '.' and a word that is no keyword (".TRAK 0"): the word, and
// the keyword it is closest to when one is close. Nullopt for any other line.
struct UnknownKeyword {
    std::string word;                      // ".TRAK"
    std::optional<std::string_view> close; // ".TRACK"
};
std::optional<UnknownKeyword> FindUnknownKeyword(std::string_view line);

// A keyword with letters joined to it (".TRACKS 0 base"), which the prefix test takes as the
// keyword followed by the start of a name: the word, the keyword and the letters cut off.
struct JoinedKeyword {
    std::string word;         // ".TRACKS"
    std::string_view keyword; // ".TRACK"
    std::string rest;         // "S"
};
std::optional<JoinedKeyword> FindJoinedKeyword(std::string_view line);

// Text of a header line that the header grammar drops or splits where a name was meant: a
// name cut short by a character a name cannot hold ("my-song" is read as "my"), a number
// joined to a name ("2nd" is 2 and "nd"), or text after the number and the name. The column
// (1-based) of the text and what to say about it.
struct HeaderTrap {
    size_t column = 1;
    std::string text;
};
std::optional<HeaderTrap> FindHeaderTrap(std::string_view line);

struct HeaderFields {
    std::optional<std::string> name;
    int32_t number = -1; // -1: none given
};

// Number reader: digits at index i (no sign), saturating; -1 and i unchanged when none.
int32_t ReadHeaderNumber(std::string_view line, size_t& i);
// Name reader: a run of name characters at index i, or none.
std::optional<std::string> ReadHeaderName(std::string_view line, size_t& i);

// Parses a header line of the keyword. Returns nullopt when the line does not begin with
// the keyword (the caller reports the mismatch).
std::optional<HeaderFields> ParseHeader(std::string_view line, Keyword k);

} // namespace plinkfold
