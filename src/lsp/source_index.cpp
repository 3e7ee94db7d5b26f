/*
 * Splits a song's text into tokens, sections, definitions and drums in one forward pass, then
 * answers lookups on the result. Read walks the lines and calls itself at an include; Line opens a
 * section through Header or hands the line to ChannelLine or InstrumentLine, by the kind of the
 * open section. That open section, its track or envelope and the drum mode are members, so they
 * carry over from one file into the next. Tokens must be added in line and column order within a
 * file, because TokenAt searches them by halves. The constructor gives instruments their places
 * only after all reading is done.
 */
#include "lsp/source_index.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

#include "base/files.h"

namespace plinkfold::lsp {

namespace {

// The document itself is depth 0 and Read goes on only while depth + 1 is below this, so at most
// 15 files are nested, the document included.
constexpr int kMaxIncludeDepth = 15;

// The section keywords, then .INCLUDE (no section of its own).
struct KeywordWord {
    // In upper case, since StartsWithWord folds only the text it is compared with.
    std::string_view word;
    std::optional<SectionKind> kind; // none: .INCLUDE
};
// Line takes the first entry that matches as a prefix, so a word that begins a longer one must
// stand after it.
constexpr std::array<KeywordWord, 10> kKeywords = {{
    {KeywordText(Keyword::Track), Keyword::Track},
    {KeywordText(Keyword::SubTrack), Keyword::SubTrack},
    {KeywordText(Keyword::Channel), Keyword::Channel},
    {KeywordText(Keyword::Wave), Keyword::Wave},
    {KeywordText(Keyword::Envelope), Keyword::Envelope},
    {KeywordText(Keyword::Adsr), Keyword::Adsr},
    {KeywordText(Keyword::Mod), Keyword::Mod},
    {KeywordText(Keyword::Pitch), Keyword::Pitch},
    {KeywordText(Keyword::Perc), Keyword::Perc},
    {".INCLUDE", std::nullopt},
}};

bool IsBlank(char c) {
    // Control characters and bytes from 0x80 count as blanks, as the compiler reads them.
    const auto u = static_cast<unsigned char>(c);
    // Without the cast, a signed char would make bytes from 0x80 negative and the second test
    // would never hold.
    return u <= ' ' || u >= 0x80;
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_';
}
char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// A prefix match without regard to case in `text`: nothing is asked of what follows the word, so
// .include"a" matches with no blank between.
bool StartsWithWord(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (Upper(text[i]) != word[i]) return false;
    return true;
}

// The pitch class of a note letter with its accidental, as the compiler writes it.
int PitchClass(char letter, char accidental) {
    static constexpr std::array<int, 7> kClasses = {9, 11, 0, 2, 4, 5, 7}; // a b c d e f g
    // `letter` must be a to g in either case, as it becomes the table index; callers check that
    // first.
    int pc = kClasses[static_cast<size_t>(std::tolower(static_cast<unsigned char>(letter)) - 'a')];
    if (accidental == '#' || accidental == '+') pc = (pc + 1) % 12;
    // Adding 11 steps one down without going below zero: C- gives (0 + 11) % 12 = 11, which is B.
    // In the same way B# gives 12 % 12 = 0.
    if (accidental == '-') pc = (pc + 11) % 12;
    return pc;
}

} // namespace

// Pitch classes keep no spelling, so a note written B- is named A#.
std::string PitchClassName(int pitchClass) {
    static constexpr std::array<const char*, 12> kNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                           "F#", "G",  "G#", "A",  "A#", "B"};
    if (pitchClass < 0 || pitchClass > 11) return "?";
    return kNames[static_cast<size_t>(pitchClass)];
}

SourceIndex::SourceIndex(const std::string& path, const std::string& text, const Reader& reader) {
    // Fills files and texts in step; the loop after it adds one line table for each text, so one
    // file index serves all three.
    Read(path, text, reader, 0);
    for (const std::string& t : texts)
        lines.emplace_back(t);
    // Instruments take places in their tables in the order they stand, only those with data.
    std::map<SectionKind, int> places;
    // Places count from 0 for each kind on its own. Of three Wave sections whose second holds no
    // values, the first gets 0, the second keeps -1 and the third gets 1.
    for (Section& s : sections) {
        if (s.kind != SectionKind::Wave && s.kind != SectionKind::Adsr &&
            s.kind != SectionKind::Mod && s.kind != SectionKind::Pitch)
            continue;
        if (s.hasData) s.place = places[s.kind]++;
    }
}

void SourceIndex::Read(const std::string& path, const std::string& text, const Reader& reader,
                       int depth) {
    // Taken before any include is read, since nested calls append their own files and this call
    // must go on using its own index.
    const int file = static_cast<int>(files.size());
    files.push_back(path);
    texts.push_back(text);
    // Holds the chain of files now open, not every file seen: a file cannot include itself through
    // others, but it may be included twice in a row and is then indexed twice.
    reading_.push_back(path);
    long line = 0;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        // A view into the parameter, not into texts, whose strings may move when an included file
        // is appended.
        std::string_view lineText(text.data() + at, end - at);
        if (!lineText.empty() && lineText.back() == '\r') lineText.remove_suffix(1);
        // An include line reads its file in its place.
        size_t ws = 0;
        while (ws < lineText.size() && IsBlank(lineText[ws]))
            ++ws;
        // Tested before the section keywords, so an include line neither opens a section nor
        // extends the open one.
        if (StartsWithWord(lineText.substr(ws), ".INCLUDE")) {
            Add(TokenKind::Keyword, file, line, ws, ws + 8);
            size_t q = lineText.find('"', ws + 8);
            // With no opening quote the search is skipped, as q + 1 would wrap round to 0.
            size_t q2 = q == std::string_view::npos ? q : lineText.find('"', q + 1);
            if (q != std::string_view::npos) {
                // Without a closing quote, both the token and the name run to the end of the line.
                // For .INCLUDE "a.txt" the quotes are at 9 and 15, so the token is 9 to 16 and the
                // name has 15 - 9 - 1 = 5 characters.
                const size_t close = q2 == std::string_view::npos ? lineText.size() : q2 + 1;
                Add(TokenKind::String, file, line, q, close);
                std::string name(lineText.substr(
                    q + 1, (q2 == std::string_view::npos ? lineText.size() : q2) - q - 1));
                std::filesystem::path p(name);
                // A relative name that exists from the working folder is taken as it is; otherwise
                // it is looked for beside the including file.
                if (p.is_relative() && !std::filesystem::exists(p))
                    p = std::filesystem::path(path).parent_path() / p;
                std::string full = AbsolutePath(p.string());
                // An include that is too deep, unnamed, already open or unreadable is passed over
                // and reading goes on with the next line. Paths are compared as text, which is why
                // the absolute form is used.
                if (depth + 1 < kMaxIncludeDepth && !name.empty() &&
                    std::find(reading_.begin(), reading_.end(), full) == reading_.end())
                    if (auto included = reader(full)) Read(full, *included, reader, depth + 1);
            }
        } else {
            Line(file, line, lineText);
        }
        ++line;
        at = end + 1;
    }
    reading_.pop_back();
}

// Callers set value, selects or definition through tokens.back() right after this call, so nothing
// else may be added in between.
void SourceIndex::Add(TokenKind kind, int file, long line, size_t start, size_t end,
                      std::string text) {
    Token t;
    t.kind = kind;
    t.file = file;
    t.line = line;
    t.start = static_cast<long>(start);
    t.end = static_cast<long>(end);
    t.text = std::move(text);
    // Stored before the push, when the size is the index the new token will get. Indices stay good
    // when the vector grows; pointers would not.
    tokensByFile_[file].push_back(tokens.size());
    tokens.push_back(std::move(t));
}

void SourceIndex::Line(int file, long line, std::string_view text) {
    size_t ws = 0;
    while (ws < text.size() && IsBlank(text[ws]))
        ++ws;
    // A blank line leaves no trace: it extends a section only if a later line that is not blank
    // does.
    if (ws >= text.size()) return;
    for (const KeywordWord& k : kKeywords) {
        // The .INCLUDE entry has no kind and is left out here, as Read has dealt with it.
        if (!k.kind || !StartsWithWord(text.substr(ws), k.word)) continue;
        Header(file, line, text, ws, *k.kind, k.word.size());
        return;
    }
    // The open section may come from an included file, and line numbers of this file must not be
    // written into it. This stands before the comment test, so comment lines belong to the section
    // too.
    if (current_ >= 0 && sections[static_cast<size_t>(current_)].file == file)
        sections[static_cast<size_t>(current_)].lastLine = line;
    if (text[ws] == ';') {
        Add(TokenKind::Comment, file, line, ws, text.size());
        return;
    }
    if (current_ < 0) return;
    // Lines under a Track, SubTrack or Envelope header give no tokens apart from whole-line
    // comments.
    const SectionKind kind = sections[static_cast<size_t>(current_)].kind;
    if (kind == SectionKind::Channel)
        ChannelLine(file, line, text);
    else if (kind != SectionKind::Track && kind != SectionKind::SubTrack &&
             kind != SectionKind::Envelope)
        InstrumentLine(file, line, text);
}

void SourceIndex::Header(int file, long line, std::string_view text, size_t at, SectionKind kind,
                         size_t length) {
    Add(TokenKind::Keyword, file, line, at, at + length);
    Section s;
    s.kind = kind;
    s.file = file;
    s.line = s.lastLine = line;
    size_t i = at + length;
    // An Envelope header takes neither, so anything between its keyword and a comment is skipped.
    if (kind != SectionKind::Envelope) {
        // A number and a name, in either order.
        for (int item = 0; item < 2 && i < text.size(); ++item) {
            while (i < text.size() && IsBlank(text[i]))
                ++i;
            if (i >= text.size()) break;
            // Digits are the number only the first time; after that they may begin a name. "3lead"
            // gives number 3 and name lead, and "1 2nd" gives number 1 and name 2nd.
            if (IsDigit(text[i]) && !s.number) {
                size_t j = i;
                long n = 0;
                while (j < text.size() && IsDigit(text[j])) {
                    // Stops adding digits once n has nine, so it is at most 999999999 and fits a
                    // 32-bit long; further digits are still stepped over.
                    if (n < 100000000) n = n * 10 + (text[j] - '0');
                    ++j;
                }
                Add(TokenKind::Number, file, line, i, j);
                s.number = n;
                i = j;
            } else if (IsNameChar(text[i]) && s.name.empty()) {
                size_t j = i;
                while (j < text.size() && IsNameChar(text[j]))
                    ++j;
                s.name = std::string(text.substr(i, j - i));
                s.nameStart = static_cast<long>(i);
                s.nameEnd = static_cast<long>(j);
                Add(TokenKind::Name, file, line, i, j, s.name);
                i = j;
            } else {
                break;
            }
        }
    }
    if (size_t c = text.find(';', i); c != std::string_view::npos)
        Add(TokenKind::Comment, file, line, c, text.size());
    // The section is pushed at the end, so the current size is already its index. Channels that
    // follow, up to the next Track or SubTrack, get it as parent.
    if (kind == SectionKind::Track || kind == SectionKind::SubTrack)
        track_ = static_cast<int>(sections.size());
    if (kind == SectionKind::Envelope) envelope_ = static_cast<int>(sections.size());
    if (kind == SectionKind::Channel) s.parent = track_;
    if (kind == SectionKind::Adsr || kind == SectionKind::Mod || kind == SectionKind::Pitch)
        s.parent = envelope_;
    // Kinds other than those listed end the track, so a Channel after a Wave section has parent -1
    // until a new track opens. The next test ends the envelope in the same way.
    if (kind != SectionKind::Channel && kind != SectionKind::Adsr && kind != SectionKind::Mod &&
        kind != SectionKind::Pitch && kind != SectionKind::Track && kind != SectionKind::SubTrack)
        track_ = -1;
    if (kind != SectionKind::Adsr && kind != SectionKind::Mod && kind != SectionKind::Pitch &&
        kind != SectionKind::Envelope)
        envelope_ = -1;
    // Drum mode lasts over the lines of one channel and starts afresh at each header.
    drumMode_ = false;
    current_ = static_cast<int>(sections.size());
    sections.push_back(std::move(s));
}

void SourceIndex::ChannelLine(int file, long line, std::string_view text) {
    size_t comment = text.find(';');
    // The comment is cut off first, so that a colon or equals sign inside it does not turn the
    // line into a definition.
    std::string_view data = text.substr(0, comment);
    size_t ws = 0;
    while (ws < data.size() && IsBlank(data[ws]))
        ++ws;
    // A colon is looked for before an equals sign and makes the whole line a label; what follows
    // it gets no tokens.
    if (size_t colon = data.find(':'); colon != std::string_view::npos) {
        size_t end = colon;
        while (end > ws && IsBlank(data[end - 1]))
            --end;
        std::string name(data.substr(ws, end - ws));
        Add(TokenKind::Label, file, line, ws, end, name);
        tokens.back().definition = true;
        labels.push_back({name, file, line, static_cast<long>(ws), static_cast<long>(end), {}});
    } else if (size_t eq = data.find('='); eq != std::string_view::npos) {
        std::string name(data.substr(ws, eq - ws));
        Add(TokenKind::Macro, file, line, ws, eq, name);
        tokens.back().definition = true;
        std::string body(data.substr(eq + 1));
        while (!body.empty() && IsBlank(body.back()))
            body.pop_back();
        macros.push_back({name, file, line, static_cast<long>(ws), static_cast<long>(eq), body});
        // The body is also lexed where it stands, so its notes and commands can be found under the
        // cursor like those of a plain line.
        Mml(file, line, text, eq + 1, data.size());
    } else {
        Mml(file, line, text, 0, data.size());
    }
    if (comment != std::string_view::npos)
        Add(TokenKind::Comment, file, line, comment, text.size());
}

// Lexes the bytes from `from` up to but not including `to`. It takes the whole line, so that `i`
// and `j` are columns of that line. Each branch leaves `j` just past its token; a character that
// fits no branch is stepped over without one.
void SourceIndex::Mml(int file, long line, std::string_view text, size_t from, size_t to) {
    // Moves `j` only when a number is found, so a command without one does not swallow blanks or a
    // lone sign. A sign must touch its digits: "V -3" gives -3, "V - 3" gives none.
    auto number = [&](size_t& j, bool blanks) -> std::optional<long> {
        size_t k = j;
        if (blanks)
            while (k < to && (text[k] == ' ' || text[k] == '\t'))
                ++k;
        bool negative = false;
        if (k < to && (text[k] == '+' || text[k] == '-')) negative = text[k++] == '-';
        if (k >= to || !IsDigit(text[k])) return std::nullopt;
        long n = 0;
        while (k < to && IsDigit(text[k])) {
            if (n < 100000000) n = n * 10 + (text[k] - '0');
            ++k;
        }
        j = k;
        return negative ? -n : n;
    };
    auto command = [&](size_t start, size_t& j, std::string letters, Selects selects) {
        // Read before the token is added, because it moves `j` and the token has to end after the
        // number.
        auto value = number(j, true);
        Add(TokenKind::Command, file, line, start, j, std::move(letters));
        tokens.back().value = value;
        tokens.back().selects = selects;
        return value;
    };
    size_t i = from;
    while (i < to) {
        const char c = text[i];
        const char u = Upper(c);
        size_t j = i + 1;
        if (u >= 'A' && u <= 'G') {
            char accidental = 0;
            if (j < to && (text[j] == '#' || text[j] == '+' || text[j] == '-'))
                accidental = text[j++];
            while (j < to && IsDigit(text[j]))
                ++j;
            while (j < to && text[j] == '.')
                ++j;
            Add(TokenKind::Note, file, line, i, j);
            // The length and dots are covered by the token but not kept: "C#8." spans four columns
            // and has the value 1.
            tokens.back().value = PitchClass(c, accidental);
            tokens.back().drumMode = drumMode_;
        } else if (u == 'R') {
            while (j < to && IsDigit(text[j]))
                ++j;
            while (j < to && text[j] == '.')
                ++j;
            Add(TokenKind::Rest, file, line, i, j);
        } else if (u == 'L') {
            while (j < to && IsDigit(text[j]))
                ++j;
            while (j < to && text[j] == '.')
                ++j;
            Add(TokenKind::Command, file, line, i, j, "L");
        } else if (u == 'Q' || u == 'O' || u == 'V' || u == 'T') {
            command(i, j, std::string(1, u), Selects::None);
        } else if (u == 'P') {
            // Only the first number is kept; the one after the comma just stretches the token, so
            // "P10,20" has value 10 and covers both.
            auto value = number(j, true);
            if (j < to && text[j] == ',') {
                ++j;
                number(j, true);
            }
            Add(TokenKind::Command, file, line, i, j, "P");
            tokens.back().value = value;
        } else if (c == '@') {
            const char n = j < to ? Upper(text[j]) : 0;
            if (IsDigit(n)) {
                // `j` still stands on the digit here, so the number is read from it; in the next
                // branch it must first step over the letter.
                command(i, j, "@", Selects::Wave);
            } else if (n == 'E' || n == 'V' || n == 'M' || n == 'D') {
                ++j;
                auto value = command(i, j, std::string("@") + n,
                                     n == 'E' ? Selects::Envelope : Selects::None);
                // Any number but 1, or none at all, turns drum mode off for the notes that follow.
                if (n == 'M') drumMode_ = value && *value == 1;
            } else {
                Add(TokenKind::Command, file, line, i, j, "@");
            }
        } else if (c == '^') {
            std::string letters = "^";
            const char n = j < to ? Upper(text[j]) : 0;
            Selects selects = Selects::None;
            // Takes a second letter only if the first allows it; otherwise `j` stays put and the
            // command has one letter. "^ME3" becomes ^ME with value 3 and selects a modulation,
            // while "^S5" stays ^S with value 5.
            auto second = [&](std::string_view allowed) {
                const char m = j < to ? Upper(text[j]) : 0;
                if (m != 0 && allowed.find(m) != std::string_view::npos) {
                    letters += m;
                    ++j;
                    return m;
                }
                return '\0';
            };
            if (n == 'D') {
                letters += n;
                ++j;
            } else if (n == 'M' || n == 'P' || n == 'S' || n == 'T' || n == 'F') {
                letters += n;
                ++j;
                const char m = second(n == 'M'   ? "EDC"
                                      : n == 'P' ? "ED"
                                      : n == 'S' ? "CT"
                                      : n == 'T' ? "RA"
                                                 : "VRLO");
                if (n == 'M' && m == 'E') selects = Selects::Modulation;
                if (n == 'P' && m == 'E') selects = Selects::PitchEnvelope;
            }
            command(i, j, letters, selects);
        } else if (c == '[') {
            auto value = number(j, true);
            Add(TokenKind::Operator, file, line, i, j, "[");
            tokens.back().value = value;
        } else if (c == ']' || c == '{' || c == '}' || c == '&' || c == '>' || c == '<' ||
                   c == '\'') {
            Add(TokenKind::Operator, file, line, i, j, std::string(1, c));
        } else if (c == '/' || c == '(') {
            const char close = c == '/' ? '/' : ')';
            size_t k = j;
            // A blank ends the name as well, so an unclosed name does not run on through the line.
            // The token includes the closing mark when there is one, the text never does.
            while (k < to && text[k] != close && !IsBlank(text[k]))
                ++k;
            std::string name(text.substr(j, k - j));
            if (k < to && text[k] == close) ++k;
            Add(c == '/' ? TokenKind::Label : TokenKind::Macro, file, line, i, k, name);
            j = k;
        }
        i = j;
    }
}

void SourceIndex::InstrumentLine(int file, long line, std::string_view text) {
    // The reference holds because nothing below adds a section.
    Section& s = sections[static_cast<size_t>(current_)];
    size_t comment = text.find(';');
    const size_t to = std::min(comment, text.size());
    s.dataLines.emplace_back(text.substr(0, to));
    size_t i = 0;
    if (s.kind == SectionKind::Perc) {
        size_t colon = text.find(':');
        // A colon inside the comment does not count.
        if (colon != std::string_view::npos && colon < to) {
            size_t ws = 0;
            while (ws < colon && IsBlank(text[ws]))
                ++ws;
            // Also keeps PitchClass within its table. For "c#: 1 2" the token covers columns 0 to
            // 2 and the drum is number 1.
            if (ws < colon && Upper(text[ws]) >= 'A' && Upper(text[ws]) <= 'G') {
                const char accidental = ws + 1 < colon ? text[ws + 1] : 0;
                Add(TokenKind::Note, file, line, ws, colon);
                tokens.back().value = PitchClass(text[ws], accidental);
                drums.push_back({PitchClass(text[ws], accidental), file, line,
                                 std::string(text.substr(0, to))});
            }
            // Data starts after the colon, note or not, so what stands before it never ends up
            // among the values.
            i = colon + 1;
        }
    }
    while (i < to) {
        const char c = text[i];
        // A sign counts only when a digit follows at once, so "1-2" reads as 1 and -2.
        if (IsDigit(c) || ((c == '-' || c == '+') && i + 1 < to && IsDigit(text[i + 1]))) {
            size_t j = i + 1;
            while (j < to && IsDigit(text[j]))
                ++j;
            long n = 0;
            for (size_t k = (c == '-' || c == '+') ? i + 1 : i; k < j; ++k)
                if (n < 100000000) n = n * 10 + (text[k] - '0');
            s.values.push_back(c == '-' ? -n : n);
            // One number is enough for the section to take a place in its table.
            s.hasData = true;
            Add(TokenKind::Number, file, line, i, j);
            i = j;
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            Add(TokenKind::Command, file, line, i, i + 1, std::string(1, Upper(c)));
            ++i;
        } else {
            ++i;
        }
    }
    if (comment != std::string_view::npos)
        Add(TokenKind::Comment, file, line, comment, text.size());
}

// Finds the first token that ends after the column, then checks that it has begun. Ends are
// exclusive: with tokens at 0-2 and 3-5, column 2 finds nothing and column 3 the second. The
// result points into `tokens`.
const Token* SourceIndex::TokenAt(int file, long line, long column) const {
    auto it = tokensByFile_.find(file);
    if (it == tokensByFile_.end()) return nullptr;
    const auto& list = it->second;
    auto pos =
        std::lower_bound(list.begin(), list.end(), std::make_pair(line, column),
                         [this](size_t i, const std::pair<long, long>& at) {
                             const Token& t = tokens[i];
                             return t.line < at.first || (t.line == at.first && t.end <= at.second);
                         });
    if (pos == list.end()) return nullptr;
    const Token& t = tokens[*pos];
    if (t.line != line || t.start > column) return nullptr;
    return &t;
}

// Gives null for lines before the first header, for blank lines after a section's last line, and
// for lines that follow an include which opened a section of its own.
const Section* SourceIndex::SectionAt(int file, long line) const {
    const Section* found = nullptr;
    for (const Section& s : sections)
        if (s.file == file && s.line <= line && line <= s.lastLine) found = &s;
    return found;
}

const Section* SourceIndex::Instrument(Selects kind, long place) const {
    // An envelope is looked up among the Adsr sections, because Envelope sections themselves are
    // given no place.
    SectionKind wanted = kind == Selects::Wave         ? SectionKind::Wave
                         : kind == Selects::Envelope   ? SectionKind::Adsr
                         : kind == Selects::Modulation ? SectionKind::Mod
                                                       : SectionKind::Pitch;
    // None would otherwise fall through to Pitch in the choice above.
    if (kind == Selects::None) return nullptr;
    for (const Section& s : sections)
        if (s.kind == wanted && s.place == place) return &s;
    return nullptr;
}

// Names must match exactly, case included, and of several definitions the first one read is given.
// Label and DrumNumbered also give the first.
const Definition* SourceIndex::Macro(const std::string& name) const {
    for (const Definition& d : macros)
        if (d.name == name) return &d;
    return nullptr;
}

const Definition* SourceIndex::Label(const std::string& name) const {
    for (const Definition& d : labels)
        if (d.name == name) return &d;
    return nullptr;
}

const Drum* SourceIndex::DrumNumbered(long number) const {
    for (const Drum& d : drums)
        if (d.number == number) return &d;
    return nullptr;
}

} // namespace plinkfold::lsp
