/*
 * Recognises directive lines by their keyword, reads the number and name that follow, and finds
 * header lines that would be read differently from how they look. ParseHeader is the reading
 * itself, built from small readers that share an index into the line and move it only past what
 * they accept. FindHeaderTrap walks the line in the same order with the same readers, so a change
 * to the grammar in one has to be made in the other. The keyword test is a plain prefix test,
 * which is why joined and misspelt keywords have finders of their own.
 */
#include "input/header.h"

#include <algorithm>
#include <vector>

#include "base/chars.h"
#include "base/numbers.h"
#include "base/text.h"

namespace plinkfold {

namespace {

// Bytes above 127 count as blanks here, as IsWs takes negative values; a zero byte does not and
// stops the skip.
size_t SkipBlanks(std::string_view line, size_t i) {
    while (i < line.size() && IsWs(SignedChar(line[i])))
        ++i;
    return i;
}

} // namespace

// What follows the keyword is not looked at, so ".TRACKS" passes as ".TRACK". Only the line is put
// in upper case, so the keyword text must already be.
bool HasKeyword(std::string_view line, Keyword k) {
    std::string_view kw = KeywordText(k);
    size_t i = SkipBlanks(line, 0);
    if (line.size() - i < kw.size()) return false;
    for (size_t j = 0; j < kw.size(); ++j)
        if (AsciiUpper(line[i + j]) != kw[j]) return false;
    return true;
}

int ClassifyLine(bool atEof, std::string_view line) {
    if (atEof) return kEndOfInput;
    // Every keyword begins with its dot: most lines are told apart at their first character.
    if (const size_t i = SkipBlanks(line, 0); i >= line.size() || line[i] != '.') return kDataLine;
    static constexpr std::pair<Keyword, int> order[] = {
        {Keyword::Track, kTrackLine},     {Keyword::SubTrack, kSubTrackLine},
        {Keyword::Channel, kChannelLine}, {Keyword::Envelope, kEnvelopeLine},
        {Keyword::Wave, kWaveLine},       {Keyword::Adsr, kAdsrLine},
        {Keyword::Mod, kModLine},         {Keyword::Pitch, kPitchLine},
        {Keyword::Perc, kPercLine},
    };
    for (auto [k, code] : order)
        if (HasKeyword(line, k)) return code;
    // A misspelt keyword such as ".TRAK 0" ends up here as a data line too; FindUnknownKeyword
    // tells it apart.
    return kDataLine;
}

namespace {

// The edit distance of two short words, without regard to case.
size_t Distance(std::string_view a, std::string_view b) {
    // One row of the distance table is kept and overwritten in place. Before its update row[j] is
    // the value above, row[j - 1] is already the new value to the left, and diagonal saves the old
    // row[j - 1]. ".TRAK" against ".TRACK" gives 1.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            bool same = AsciiUpper(a[i - 1]) == AsciiUpper(b[j - 1]);
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

std::optional<UnknownKeyword> FindUnknownKeyword(std::string_view line) {
    size_t i = SkipBlanks(line, 0);
    if (i + 1 >= line.size() || line[i] != '.') return std::nullopt;
    size_t end = i + 1;
    while (end < line.size() &&
           ((line[end] >= 'a' && line[end] <= 'z') || (line[end] >= 'A' && line[end] <= 'Z')))
        ++end;
    // A dot with no letter after it is not a keyword attempt, and a line such as ".TRACKS" already
    // classifies as a track line, so it is left to FindJoinedKeyword.
    if (end == i + 1 || ClassifyLine(false, line) != kDataLine) return std::nullopt;
    UnknownKeyword u{std::string(line.substr(i, end - i)), std::nullopt};
    static constexpr std::string_view kKeywords[] = {".TRACK", ".SUBTRACK", ".CHANNEL", ".ENVELOPE",
                                                     ".WAVE",  ".ADSR",     ".MOD",     ".PITCH",
                                                     ".PERC",  ".INCLUDE"};
    size_t best = 3; // at most two edits away
    for (std::string_view k : kKeywords) {
        size_t d = Distance(u.word, k);
        // Strictly less, so of two keywords equally close the earlier in the list is kept. With
        // none within two edits, close stays empty.
        if (d < best) {
            best = d;
            u.close = k;
        }
    }
    return u;
}

namespace {

bool IsNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// The keyword a header line begins with, for the keywords whose header reads a number and
// a name.
std::optional<Keyword> HeaderKeyword(std::string_view line) {
    switch (ClassifyLine(false, line)) {
    case kTrackLine:
        return Keyword::Track;
    case kSubTrackLine:
        return Keyword::SubTrack;
    case kChannelLine:
        return Keyword::Channel;
    case kWaveLine:
        return Keyword::Wave;
    case kAdsrLine:
        return Keyword::Adsr;
    case kModLine:
        return Keyword::Mod;
    case kPitchLine:
        return Keyword::Pitch;
    case kPercLine:
        return Keyword::Perc;
    case kEnvelopeLine:
        return Keyword::Envelope;
    default:
        return std::nullopt;
    }
}

// The character at i, with the continuation bytes of its UTF-8 form.
std::string CharAt(std::string_view line, size_t i) {
    size_t end = i + 1;
    while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80)
        ++end;
    return std::string(line.substr(i, end - i));
}

// The word at i: up to a blank, a ; or the end.
std::string WordAt(std::string_view line, size_t i) {
    size_t end = i;
    // Unlike SkipBlanks, this keeps bytes above 127 in the word, so a message shows an accented
    // name whole.
    while (end < line.size() && line[end] != ';' &&
           (SignedChar(line[end]) < 0 || !IsWs(SignedChar(line[end]))))
        ++end;
    return std::string(line.substr(i, end - i));
}

} // namespace

std::optional<JoinedKeyword> FindJoinedKeyword(std::string_view line) {
    auto k = HeaderKeyword(line);
    if (!k) return std::nullopt;
    std::string_view kw = KeywordText(*k);
    size_t i = SkipBlanks(line, 0);
    size_t end = i + kw.size();
    // Only a letter or _ counts as joined. In ".TRACK2" the digit is simply the header's number,
    // so nothing is reported.
    if (end >= line.size() || !IsNameStart(line[end])) return std::nullopt;
    size_t wordEnd = end;
    while (wordEnd < line.size() && IsNameChar(SignedChar(line[wordEnd])))
        ++wordEnd;
    return JoinedKeyword{std::string(line.substr(i, wordEnd - i)), kw,
                         std::string(line.substr(end, wordEnd - end))};
}

std::optional<HeaderTrap> FindHeaderTrap(std::string_view line) {
    auto k = HeaderKeyword(line);
    // Envelope headers are not checked here. Joined keywords are left to FindJoinedKeyword: in
    // ".TRACKS 0 base" the name would be read as S, and base would be reported as ignored text.
    if (!k || *k == Keyword::Envelope || FindJoinedKeyword(line)) return std::nullopt;
    size_t i = SkipBlanks(line, SkipBlanks(line, 0) + KeywordText(*k).size());
    const size_t numberAt = i;
    int32_t number = ReadHeaderNumber(line, i);
    // A number that runs straight into a letter or _: ".TRACK 2nd" gives the number 2 and the name
    // nd, reported at column 8. The test also ensures that a name is found below.
    if (number >= 0 && i < line.size() && IsNameStart(line[i])) {
        std::string word = WordAt(line, numberAt);
        size_t nameAt = i;
        auto name = ReadHeaderName(line, nameAt);
        return HeaderTrap{numberAt + 1,
                          Strprintf("%s is read as the number %d and the name %s: a name "
                                    "cannot begin with a digit; write the number and the name "
                                    "apart, or a name that begins with a letter",
                                    word.c_str(), number, name->c_str())};
    }
    if (number >= 0) i = SkipBlanks(line, i);
    const size_t nameAt = i;
    auto name = ReadHeaderName(line, i);
    const size_t nameEnd = i;
    // A name cut short by a character it cannot hold (a byte above 127 is a blank to the
    // reader, but it cuts a name as any other character does).
    if (name && nameEnd < line.size() && line[nameEnd] != ';' &&
        (SignedChar(line[nameEnd]) < 0 || !IsWs(SignedChar(line[nameEnd])))) {
        // For ".TRACK 0 my-song" the name read is my, the ignored part is -song, and the column is
        // 12, that of the dash.
        std::string word = WordAt(line, nameAt);
        std::string text = Strprintf("The name %s stops at %s: the header reads %s and ignores "
                                     "%s; a name is letters, digits and _",
                                     word.c_str(), CharAt(line, nameEnd).c_str(), name->c_str(),
                                     WordAt(line, nameEnd).c_str());
        std::string fixed = word;
        bool fixable = true;
        for (char& c : fixed) {
            // A character above 127 takes several bytes in UTF-8, and each would become its own _,
            // so no name is suggested for such a word.
            if (SignedChar(c) < 0) fixable = false;
            if (!IsNameChar(SignedChar(c))) c = '_';
        }
        if (fixable) text += " (did you mean " + fixed + "?)";
        return HeaderTrap{nameEnd + 1, text};
    }
    if (name) i = SkipBlanks(line, i);
    // The test also moves i past the number when one follows the name, as in "base 0"; otherwise a
    // valid number would be reported below as ignored text.
    if (number < 0 && ReadHeaderNumber(line, i) >= 0) i = SkipBlanks(line, i);
    if (i >= line.size() || line[i] == ';') return std::nullopt;
    std::string rest = WordAt(line, i);
    if (line[i] == '"') {
        std::string unquoted = rest;
        std::erase(unquoted, '"');
        return HeaderTrap{i + 1, Strprintf("%s is ignored: a name is a bare word, without "
                                           "quotes (did you mean %s?)",
                                           rest.c_str(), unquoted.c_str())};
    }
    return HeaderTrap{i + 1, Strprintf("%s is ignored: a header line holds one number and one "
                                       "name",
                                       rest.c_str())};
}

int32_t ReadHeaderNumber(std::string_view line, size_t& i) {
    // No digit gives -1, which can't be mistaken for a value: there is no sign in the grammar, and
    // the accumulator stops at 2147483647 rather than wrapping.
    if (i >= line.size() || !IsDigit(SignedChar(line[i]))) return -1;
    DecimalAccumulator acc;
    while (i < line.size() && IsDigit(SignedChar(line[i])))
        acc.AddDigit(line[i++] - '0');
    return acc.Value(false);
}

std::optional<std::string> ReadHeaderName(std::string_view line, size_t& i) {
    size_t start = i;
    while (i < line.size() && IsNameChar(SignedChar(line[i])))
        ++i;
    if (i == start) return std::nullopt;
    return std::string(line.substr(start, i - start));
}

// Tries a number, then a name, then a number again if the first try found none, so "0 base" and
// "base 0" give the same fields. After a number the name may begin with a digit: "1 2" is number 1
// and name "2". Text left over is ignored without an error.
std::optional<HeaderFields> ParseHeader(std::string_view line, Keyword k) {
    if (!HasKeyword(line, k)) return std::nullopt;
    HeaderFields h;
    size_t i = SkipBlanks(line, 0) + KeywordText(k).size();
    i = SkipBlanks(line, i);
    h.number = ReadHeaderNumber(line, i);
    if (h.number >= 0) i = SkipBlanks(line, i);
    h.name = ReadHeaderName(line, i);
    if (h.name) i = SkipBlanks(line, i);
    if (h.number < 0) h.number = ReadHeaderNumber(line, i);
    return h;
}

} // namespace plinkfold
