// What the language server knows of a song's text without compiling it: its tokens (for
// highlighting and for finding what stands under the cursor), its sections, and the names it
// defines and uses. A small lexer of its own, line by line as the compiler reads; included
// files are read in place of their include lines, so sections and instrument places count
// across them as the compile counts them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/keywords.h"
#include "lsp/protocol.h"

namespace plinkfold::lsp {

enum class TokenKind {
    Keyword,  // a section keyword or .INCLUDE
    Number,   // a header number or a data value
    Name,     // a header name
    Comment,  // from ; to the end of the line
    String,   // an include's file name
    Note,     // a note (or a drum) with its accidental, length and dots
    Rest,     // r and its length
    Command,  // a command letter(s): V, @E, ^PD ...
    Operator, // > < & [ ] { } '
    Macro,    // a macro's name where it is defined or called
    Label,    // a label line's name or a jump's
};

// What a command token selects, for hover and go to definition.
enum class Selects { None, Wave, Envelope, Modulation, PitchEnvelope };

struct Token {
    TokenKind kind = TokenKind::Number;
    int file = 0;              // index into SourceIndex::files
    long line = 0;             // from 0
    long start = 0, end = 0;   // byte columns in the line, from 0
    std::string text;          // the name for macros and labels, the command's letters (upper case)
    bool definition = false;   // a macro or label defined here
    std::optional<long> value; // the number after a command, a note's pitch class
    Selects selects = Selects::None;
    bool drumMode = false; // a note in a channel set to drums (@M1) before it
};

using SectionKind = Keyword;

struct Section {
    SectionKind kind = SectionKind::Track;
    int file = 0;
    long line = 0, lastLine = 0; // the header line and the last line before the next section
    std::optional<long> number;
    std::string name;
    long nameStart = 0, nameEnd = 0; // columns of the name in the header line
    int parent = -1;                 // a channel's track, a block's .ENVELOPE (index)
    bool hasData = false;            // instruments: holds values (only those take a place)
    int place = -1;                  // instruments: the place in the kind's table
    std::vector<long> values;        // instruments: every value in their data lines
    std::vector<std::string> dataLines;
};

struct Definition {
    std::string name;
    int file = 0;
    long line = 0, start = 0, end = 0;
    std::string body; // a macro's MML
};

struct Drum {
    int number = 0; // 0 (C) to 11 (B)
    int file = 0;
    long line = 0;
    std::string text; // the drum's line
};

class SourceIndex {
  public:
    // Reads the text of a file (an open document or the file on disk); nullopt when it cannot.
    using Reader = std::function<std::optional<std::string>(const std::string& path)>;

    // Indexes `text`, the file `path`; includes are read through `reader` (up to 15 levels, as
    // the compiler reads them).
    SourceIndex(const std::string& path, const std::string& text, const Reader& reader);
    SourceIndex(const SourceIndex&) = delete;
    SourceIndex& operator=(const SourceIndex&) = delete;

    std::vector<std::string> files; // the document first, then each included file
    std::vector<std::string> texts; // the text of each
    std::vector<LineTable> lines;   // the lines of each
    std::vector<Token> tokens;      // in order of reading
    std::vector<Section> sections;  // in order of reading
    std::vector<Definition> macros, labels;
    std::vector<Drum> drums;

    // The token of `file` at a byte column of a line, if one stands there.
    const Token* TokenAt(int file, long line, long column) const;
    // The section that holds a line of `file`.
    const Section* SectionAt(int file, long line) const;
    // An instrument section by its place in the kind's table.
    const Section* Instrument(Selects kind, long place) const;
    const Definition* Macro(const std::string& name) const;
    const Definition* Label(const std::string& name) const;
    const Drum* DrumNumbered(long number) const;

  private:
    void Read(const std::string& path, const std::string& text, const Reader& reader, int depth);
    void Line(int file, long line, std::string_view text);
    void Header(int file, long line, std::string_view text, size_t at, SectionKind kind,
                size_t length);
    void ChannelLine(int file, long line, std::string_view text);
    void Mml(int file, long line, std::string_view text, size_t from, size_t to);
    void InstrumentLine(int file, long line, std::string_view text);
    void Add(TokenKind kind, int file, long line, size_t start, size_t end, std::string text = {});

    int current_ = -1; // the open section
    int envelope_ = -1, track_ = -1;
    bool drumMode_ = false;
    std::vector<std::string> reading_; // files being read, for include cycles
    std::map<int, std::vector<size_t>> tokensByFile_;
};

// The name of a note's pitch class 0-11 ("C", "C#", ...).
std::string PitchClassName(int pitchClass);

} // namespace plinkfold::lsp
