// The text a musician checks first: the summary of every track (--info) and the listing of
// each channel's byte code (--list).
#pragma once

#include <string>

#include "play/bars.h"
#include "play/song_plan.h"
#include "play/song_view.h"

namespace plinkfold::play {

// The summary of one track, ending in a line end.
// `bars`, where the song has bar lines, numbers the bars of its ticks.
std::string TrackSummary(const SongView& song, const TrackEntry& track, const SongPlan& plan,
                         const BarRuler* bars = nullptr);

// The listing of one track's channels and of the code they call.
std::string TrackListing(const SongView& song, const TrackEntry& track, const SongPlan& plan);

// The readable form of the command at `address`; `timeBase` and `octave` say how a note
// there reads. Sets `size` to the command's length in bytes (0 when it cannot be read).
std::string DescribeCommand(const SongView& song, uint32_t address, int timeBase, int octave,
                            uint32_t& size);

} // namespace plinkfold::play
