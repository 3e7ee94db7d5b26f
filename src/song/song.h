// The song as data: tracks and sub-tracks in source order, each with channel 0 (the code the
// track's channels share) and up to six sound channels.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/diagnostic.h"
#include "format/notes.h"

namespace plinkfold {

// A bar line (|) of a channel: the tick, from the channel's start with its repeats counted out,
// at which the bar after it begins, and where the | stands.
struct BarLine {
    uint64_t tick = 0;
    std::optional<SourcePosition> at;
};

struct Channel {
    std::string name;
    int32_t timeBase = 0;
    int32_t octave = 4;
    int32_t wholeTicks = format::kWholeNoteTicks;
    int32_t defaultLength = format::kWholeNoteTicks / 4;
    int32_t tempo = 0;
    int32_t volume = 8;
    int32_t panLeft = 15;
    int32_t panRight = 15;
    int32_t mode = 0; // @M: 1 plays drums (kept for the checks; written by @M itself)
    // Its bar lines in order, a | inside a repeat once for every time it plays; empty when
    // its data has none (or they cannot be placed: after a jump, or a call of unknown length).
    std::vector<BarLine> bars{};
};

struct Track {
    std::array<std::optional<Channel>, 7> channels;
    int32_t currentChannel = -1;
    std::string name;
    int32_t number = 0;
    bool channel0Written = false;
    bool isSubTrack = false;
    bool defaultChannel0 = false; // channel 0 is the default prologue, which sets volume 8
};

// What the source names and uses, kept for the checks made when the file has been read.
struct SourceFacts {
    // A name the output defines as a label, where the source gives it.
    struct Name {
        std::string name;
        std::optional<SourcePosition> at;
        const char* what; // "track", "channel", "macro", "label" ...
    };
    struct Jump {
        std::string label;
        std::optional<SourcePosition> at;
    };
    enum class Instrument { Waveform, VolumeEnvelope, ModulationTable, PitchEnvelope };
    struct InstrumentUse {
        Instrument kind;
        int32_t number;
        std::optional<SourcePosition> at;
    };
    struct DrumUse {
        int pitchClass; // 0 to 11, C to B
        std::optional<SourcePosition> at;
    };
    std::vector<Name> names;
    std::vector<Jump> jumps;
    std::vector<InstrumentUse> instrumentUses; // the first use of each kind and number
    std::vector<DrumUse> drumUses;             // the first use of each drum

    void UseInstrument(Instrument kind, int32_t number, const SourcePlace& at);
    void UseDrum(int pitchClass, const SourcePlace& at);
};

struct Song {
    std::vector<Track> MMLTracks;
    SourceFacts facts;

    Track* CurrentTrack() { return MMLTracks.empty() ? nullptr : &MMLTracks.back(); }
    const Track* CurrentTrack() const { return MMLTracks.empty() ? nullptr : &MMLTracks.back(); }
    // Asked at every note: inline.
    Channel* CurrentChannel() {
        Track* t = CurrentTrack();
        if (t == nullptr || t->currentChannel < 0) return nullptr;
        auto& slot = t->channels[static_cast<size_t>(t->currentChannel)];
        return slot ? &*slot : nullptr;
    }
    int CurrentChannelNo() const {
        const Track* t = CurrentTrack();
        return t == nullptr ? -1 : t->currentChannel;
    }
    // Names for messages, with the words shown when there is none.
    std::string CurrentChannelName();
    std::string CurrentTrackName() const;

    // The default length of the current channel and of its track's channel 0, whose values
    // the channels created later copy. False when there is no current channel.
    bool SetDefaultLength(int32_t ticks);

    // The song tempo: the last non-zero channel tempo of the tracks that are not sub-tracks,
    // in list order; `visit`, when given, sees the tempo so far after every channel visited.
    int32_t SongTempo(const std::function<void(int32_t)>& visit = {}) const;
};

} // namespace plinkfold
