// The song as data: tracks and sub-tracks in source order, each with channel 0 (the code the
// track's channels share) and up to six sound channels.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "format/notes.h"

namespace plinkfold {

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
};

struct Track {
    std::array<std::optional<Channel>, 7> channels;
    int32_t currentChannel = -1;
    std::string name;
    int32_t number = 0;
    bool channel0Written = false;
    bool isSubTrack = false;
};

struct Song {
    std::vector<Track> MMLTracks;

    Track* CurrentTrack() { return MMLTracks.empty() ? nullptr : &MMLTracks.back(); }
    const Track* CurrentTrack() const { return MMLTracks.empty() ? nullptr : &MMLTracks.back(); }
    Channel* currentChannel();
    int CurrentChannelNo() const;
    // Names for messages, with the words shown when there is none.
    std::string CurrentChannelName();
    std::string CurrentTrackName() const;

    // The default length of the current channel and of its track's channel 0, whose values
    // the channels created later copy. False when there is no current channel.
    bool setDefaultLength(int32_t ticks);

    // The song tempo: the last non-zero channel tempo of the tracks that are not sub-tracks,
    // in list order; `visit`, when given, sees the tempo so far after every channel visited.
    int32_t songTempo(const std::function<void(int32_t)>& visit = {}) const;
};

} // namespace plinkfold
