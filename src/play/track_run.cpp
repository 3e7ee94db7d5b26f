#include "play/track_run.h"

namespace plinkfold::play {

TrackRun::TrackRun(const SongView& song, int track, RegisterSink* sink, ChannelMask muted,
                   NoteSink* notes)
    : filter_(sink != nullptr ? *sink : none_, muted),
      driver_(song, track, sink != nullptr ? &filter_ : nullptr) {
    driver_.SetNoteSink(notes);
}

} // namespace plinkfold::play
