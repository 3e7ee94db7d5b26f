#include "input/header.h"

#include <algorithm>
#include <vector>

#include "input/chars.h"

namespace plinkfold {

std::string_view KeywordText(Keyword k) {
    switch (k) {
    case Keyword::Track:
        return ".TRACK";
    case Keyword::SubTrack:
        return ".SUBTRACK";
    case Keyword::Channel:
        return ".CHANNEL";
    case Keyword::Envelope:
        return ".ENVELOPE";
    case Keyword::Wave:
        return ".WAVE";
    case Keyword::Adsr:
        return ".ADSR";
    case Keyword::Mod:
        return ".MOD";
    case Keyword::Pitch:
        return ".PITCH";
    case Keyword::Perc:
        return ".PERC";
    }
    return "";
}

namespace {

size_t SkipBlanks(std::string_view line, size_t i) {
    while (i < line.size() && IsWs(SignedChar(line[i])))
        ++i;
    return i;
}

} // namespace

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
    static constexpr std::pair<Keyword, int> order[] = {
        {Keyword::Track, kTrackLine},     {Keyword::SubTrack, kSubTrackLine},
        {Keyword::Channel, kChannelLine}, {Keyword::Envelope, kEnvelopeLine},
        {Keyword::Wave, kWaveLine},       {Keyword::Adsr, kAdsrLine},
        {Keyword::Mod, kModLine},         {Keyword::Pitch, kPitchLine},
        {Keyword::Perc, kPercLine},
    };
    for (auto [k, code] : order)
        if (HasKeyword(line, k)) return code;
    return kDataLine;
}

namespace {

// The edit distance of two short words, without regard to case.
size_t Distance(std::string_view a, std::string_view b) {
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
    if (end == i + 1 || ClassifyLine(false, line) != kDataLine) return std::nullopt;
    UnknownKeyword u{std::string(line.substr(i, end - i)), std::nullopt};
    static constexpr std::string_view kKeywords[] = {".TRACK", ".SUBTRACK", ".CHANNEL", ".ENVELOPE",
                                                     ".WAVE",  ".ADSR",     ".MOD",     ".PITCH",
                                                     ".PERC",  ".INCLUDE"};
    size_t best = 3; // at most two edits away
    for (std::string_view k : kKeywords) {
        size_t d = Distance(u.word, k);
        if (d < best) {
            best = d;
            u.close = k;
        }
    }
    return u;
}

int32_t ReadHeaderNumber(std::string_view line, size_t& i) {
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
