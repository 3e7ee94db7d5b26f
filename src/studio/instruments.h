// The song's instruments as the studio's page draws them, read back from the compiled tables
// (so they show what the driver plays), and the text that plays one of them on its own.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "play/song_view.h"

namespace plinkfold::studio {

// {"waves": [{index, name, steps: [32 values 0-31]}],
//  "envelopes": [{index, name, items: [[kind, a, b]...]}]  kind "L" level a, "D" decay of a
//      ticks (0: for ever) adding b a tick, "R" release adding a a tick after the key,
//  "modulations" / "pitches": [{index, name, values: [...]}],
//  "drums": [{slot (0 = C), name, envelope, wave, pan, steps: [["T" | "N", value]...]}]}
// An index is what the MML selects it with (@n, @En, ^MEn, ^PEn); a drum is played by the
// note of its slot.
nlohmann::json InstrumentsAnswer(const play::SongView& song);

// What to hear: `kind` "wave", "envelope", "modulation", "pitch" or "drum", the instrument's
// `index` (a drum: its slot), a note `note` (0-11 from C) in octave `octave`, held for the
// MML length `length`.
struct Audition {
    std::string kind;
    int index = 0;
    int note = 0;
    int octave = 4;
    int length = 4;
};

// `text` with one more track that plays the audition's note alone, its track name
// kAuditionTrack; nullopt with `error` when the request is out of range.
inline constexpr const char* kAuditionTrack = "studio_audition";
std::optional<std::string> AuditionText(const std::string& text, const Audition& a,
                                        const play::SongView& song, std::string& error);

} // namespace plinkfold::studio
