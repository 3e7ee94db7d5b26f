#include "input/header.h"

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
