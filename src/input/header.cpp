#include "input/header.h"

#include <algorithm>
#include <vector>

#include "input/chars.h"

namespace plinkfold {

std::string_view keywordText(Keyword k) {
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

size_t skipBlanks(std::string_view line, size_t i) {
    while (i < line.size() && isWS(signedChar(line[i])))
        ++i;
    return i;
}

} // namespace

bool hasKeyword(std::string_view line, Keyword k) {
    std::string_view kw = keywordText(k);
    size_t i = skipBlanks(line, 0);
    if (line.size() - i < kw.size()) return false;
    for (size_t j = 0; j < kw.size(); ++j)
        if (asciiUpper(line[i + j]) != kw[j]) return false;
    return true;
}

int classifyLine(bool atEof, std::string_view line) {
    if (atEof) return kEndOfInput;
    static constexpr std::pair<Keyword, int> order[] = {
        {Keyword::Track, kTrackLine},     {Keyword::SubTrack, kSubTrackLine},
        {Keyword::Channel, kChannelLine}, {Keyword::Envelope, kEnvelopeLine},
        {Keyword::Wave, kWaveLine},       {Keyword::Adsr, kAdsrLine},
        {Keyword::Mod, kModLine},         {Keyword::Pitch, kPitchLine},
        {Keyword::Perc, kPercLine},
    };
    for (auto [k, code] : order)
        if (hasKeyword(line, k)) return code;
    return kDataLine;
}

namespace {

// The edit distance of two short words, without regard to case.
size_t distance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            bool same = asciiUpper(a[i - 1]) == asciiUpper(b[j - 1]);
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

std::optional<UnknownKeyword> unknownKeyword(std::string_view line) {
    size_t i = skipBlanks(line, 0);
    if (i + 1 >= line.size() || line[i] != '.') return std::nullopt;
    size_t end = i + 1;
    while (end < line.size() &&
           ((line[end] >= 'a' && line[end] <= 'z') || (line[end] >= 'A' && line[end] <= 'Z')))
        ++end;
    if (end == i + 1 || classifyLine(false, line) != kDataLine) return std::nullopt;
    UnknownKeyword u{std::string(line.substr(i, end - i)), std::nullopt};
    static constexpr std::string_view kKeywords[] = {".TRACK", ".SUBTRACK", ".CHANNEL", ".ENVELOPE",
                                                     ".WAVE",  ".ADSR",     ".MOD",     ".PITCH",
                                                     ".PERC",  ".INCLUDE"};
    size_t best = 3; // at most two edits away
    for (std::string_view k : kKeywords) {
        size_t d = distance(u.word, k);
        if (d < best) {
            best = d;
            u.close = k;
        }
    }
    return u;
}

int32_t readHeaderNumber(std::string_view line, size_t& i) {
    if (i >= line.size() || !isDigit(signedChar(line[i]))) return -1;
    DecimalAccumulator acc;
    while (i < line.size() && isDigit(signedChar(line[i])))
        acc.addDigit(line[i++] - '0');
    return acc.value(false);
}

std::optional<std::string> readHeaderName(std::string_view line, size_t& i) {
    size_t start = i;
    while (i < line.size() && isNameChar(signedChar(line[i])))
        ++i;
    if (i == start) return std::nullopt;
    return std::string(line.substr(start, i - start));
}

std::optional<HeaderFields> parseHeader(std::string_view line, Keyword k) {
    if (!hasKeyword(line, k)) return std::nullopt;
    HeaderFields h;
    size_t i = skipBlanks(line, 0) + keywordText(k).size();
    i = skipBlanks(line, i);
    h.number = readHeaderNumber(line, i);
    if (h.number >= 0) i = skipBlanks(line, i);
    h.name = readHeaderName(line, i);
    if (h.name) i = skipBlanks(line, i);
    if (h.number < 0) h.number = readHeaderNumber(line, i);
    return h;
}

} // namespace plinkfold
