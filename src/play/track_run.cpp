/*
 * Wires a driver run to its outputs, relying on the members' declaration order: the filter is
 * built before the driver, which may be given its address.
 */
#include "play/track_run.h"

namespace plinkfold::play {

TrackRun::TrackRun(const SongView& song, int track, RegisterSink* sink, ChannelMask muted,
                   NoteSink* notes, bool fixedMutes)
    : filter_(sink != nullptr ? *sink : none_, muted),
      driver_(song, track,
              sink == nullptr            ? nullptr
              : fixedMutes && muted == 0 ? sink
                                         : static_cast<RegisterSink*>(&filter_)) {
    driver_.SetNoteSink(notes);
}

} // namespace plinkfold::play
