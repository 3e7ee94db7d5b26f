// One run of the driver model over a track, with its outputs attached: the driver is built
// here and nowhere else, its register writes go through the mute filter to one sink (the
// chip, the VGM writer, or both through a fan), its notes to a note sink (the roll).
#pragma once

#include <vector>

#include "play/driver_model.h"
#include "play/mute_filter.h"

namespace plinkfold::play {

class TrackRun {
  public:
    // Entry `track` with its writes to `sink` (none: the driver writes nothing) muted as
    // `muted` says, its notes to `notes` (may be null). With `fixedMutes` the mutes never
    // change, and with none muted the writes go to `sink` straight.
    TrackRun(const SongView& song, int track, RegisterSink* sink = nullptr, ChannelMask muted = 0,
             NoteSink* notes = nullptr, bool fixedMutes = false);
    TrackRun(const TrackRun&) = delete;
    TrackRun& operator=(const TrackRun&) = delete;

    Driver& Run() { return driver_; }
    const Driver& Run() const { return driver_; }
    const MuteFilter& Filter() const { return filter_; }
    // Mutes and unmutes from chip clock `clock` on.
    void SetMuted(ChannelMask muted, uint64_t clock) { filter_.SetMuted(muted, clock); }

  private:
    // Stands in for a missing sink, so that the filter always has somewhere to write.
    class NoSink : public RegisterSink {
      public:
        void Write(const RegWrite&) override {}
    };
    NoSink none_;
    MuteFilter filter_;
    Driver driver_;
};

// Hands each register write to several sinks in turn.
class FanOut : public RegisterSink {
  public:
    explicit FanOut(std::vector<RegisterSink*> sinks) : sinks_(std::move(sinks)) {}
    void Write(const RegWrite& w) override {
        for (RegisterSink* s : sinks_)
            s->Write(w);
    }

  private:
    std::vector<RegisterSink*> sinks_;
};

} // namespace plinkfold::play
