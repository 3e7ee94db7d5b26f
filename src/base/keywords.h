// The section keywords of the language and how the source spells them.
#pragma once

#include <string_view>

namespace plinkfold {

enum class Keyword { Track, SubTrack, Channel, Envelope, Wave, Adsr, Mod, Pitch, Perc };

// The keyword text as written in the source (upper case).
constexpr std::string_view KeywordText(Keyword k) {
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

} // namespace plinkfold
