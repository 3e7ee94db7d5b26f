/*
 * Holds two constant tables, one of the music language's commands and one of its section keywords,
 * and hands them out as read-only spans. The tables are compiled in and do not change, so a caller
 * may keep pointers and views into them without copying. Lookup by letters walks the command table
 * for an exact match, so the caller has to pass the upper-case spelling that the table uses.
 */
#include "lsp/reference.h"

#include <array>

namespace plinkfold::lsp {

namespace {

// The count in the type has to match the rows: more rows do not compile, while fewer leave entries
// with empty letters at the end, and the completion reads the first letter of an entry. The
// completion also offers the commands in this order.
constexpr std::array<CommandReference, 36> kCommands = {{
    {"L", "L length", "default length of the notes written without one", "1-192"},
    {"Q", "Q n", "on/off ratio: how much of its length a note sounds, n/8", "1-8"},
    {"O", "O n", "octave", "1-7"},
    {">", ">", "octave up", ""},
    {"<", "<", "octave down", ""},
    {"&", "&", "tie: the next note goes on from this one", ""},
    {"V", "V n", "volume", "0-31"},
    {"@V", "@V n", "volume change", "-31-31"},
    {"P", "P left,right", "pan", "each 0-15"},
    {"T", "T n",
     "tempo (not beats per minute: about 1.97 T quarter notes a minute); not in a sub-track",
     "35-255"},
    {"^D", "^D n", "time base: the note form of the channel's following notes", "0-15"},
    {"[", "[ n", "repeat start: repeat up to ] n times", "0-255"},
    {"]", "]", "repeat end", ""},
    {"{", "{", "start section", ""},
    {"}", "}", "return to section", ""},
    {"/", "/label/", "jump to a label", "a label name, at most 31 characters"},
    {"(", "(name)", "call a macro defined earlier", "a macro name, at most 31 characters"},
    {"'", "'", "return from a call", ""},
    {"@", "@n", "waveform: the n-th .WAVE with samples", "0-127"},
    {"@E", "@E n", "volume envelope: the n-th .ADSR with data", "0-127"},
    {"^ME", "^ME n", "modulation table: the n-th .MOD with data", "0-127"},
    {"^PE", "^PE n", "pitch envelope: the n-th .PITCH with data", "0-127"},
    {"@M", "@M n", "mode: 0 tone, 1 drums, 2 noise (1 and 2 on channels 0, 5 and 6)", "0-2"},
    {"@D", "@D n", "detune", "-127-126"},
    {"^MD", "^MD n", "modulation delay", "0-254"},
    {"^MC", "^MC n", "modulation correction", "0-7"},
    {"^PD", "^PD n", "pitch-envelope delay", "0-255"},
    {"^SC", "^SC n", "sweep change", "-128-128"},
    {"^ST", "^ST n", "sweep time", "0-255"},
    {"^T", "^T n", "transpose", "-128-127"},
    {"^TR", "^TR n", "transpose relative", "-128-127"},
    {"^TA", "^TA n", "transpose all", "-128-128"},
    {"^FV", "^FV n", "fade volume", "-128-127"},
    {"^FR", "^FR n", "fade right", "-128-127"},
    {"^FL", "^FL n", "fade left", "-128-128"},
    {"^FO", "^FO n", "fade out", "-128-127"},
}};

// Keywords keep their leading dot and upper case, because the hover upper-cases the word from the
// text and compares it whole.
constexpr std::array<KeywordReference, 10> kKeywords = {{
    {".TRACK", "a song: its .CHANNEL sections follow"},
    {".SUBTRACK", "a sub-song (a sound effect, a jingle): its .CHANNEL sections follow"},
    {".CHANNEL", "channel 0 (shared code and macros) or a sound channel 1 to 6"},
    {".WAVE", "one waveform: 32 samples, 0 to 31"},
    {".ENVELOPE", "opens .ADSR, .MOD and .PITCH blocks"},
    {".ADSR", "one volume envelope (inside .ENVELOPE)"},
    {".MOD", "one modulation table (inside .ENVELOPE)"},
    {".PITCH", "one pitch envelope (inside .ENVELOPE)"},
    {".PERC", "the drum kit: a line a drum, its note, a colon, then commands"},
    {".INCLUDE", "reads the named file in place of this line: .INCLUDE \"file.mml\""},
}};

} // namespace

std::span<const CommandReference> Commands() {
    return kCommands;
}
std::span<const KeywordReference> Keywords() {
    return kKeywords;
}

// Compares whole spellings, so "@" does not find "@E", and unknown letters give null. The hover on
// a macro uses the result for "(" without a null test, so that row has to stay in the table.
const CommandReference* CommandNamed(std::string_view letters) {
    for (const CommandReference& c : kCommands)
        if (c.letters == letters) return &c;
    return nullptr;
}

} // namespace plinkfold::lsp
