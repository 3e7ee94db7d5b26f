// What the studio plays: the driver model and the chip model composed as the preview player
// composes them, with channels muted on the way from one to the other, rendered a piece at
// a time from any tick; and the WAV and VGM files of a track.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "play/driver_model.h"
#include "play/mute_filter.h"
#include "play/psg.h"
#include "play/track_run.h"
#include "studio/compiled_text.h"

namespace plinkfold::studio {

using play::ChannelMask;
using play::MuteFilter;

// A piece of audio and where in the roll it is.
struct Chunk {
    std::vector<float> frames; // interleaved stereo
    // (frame within the piece, tick of the roll) at each tick that starts in the piece: past
    // the roll's end a looping track goes round the whole track's loop again
    std::vector<std::pair<uint32_t, uint64_t>> marks;
    bool ended = false; // nothing follows
};

class Playback {
  public:
    // Entry `track` from `fromTick` on, at `rate` frames a second. Without `loop` it stops at
    // the end of the roll; with it, a track that loops plays on and one that ends starts
    // again.
    Playback(std::shared_ptr<const CompiledText> compiled, int track, uint64_t fromTick, bool loop,
             uint32_t rate, ChannelMask muted);
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    // The next `frames` frames (fewer at the end), muted as `muted` says.
    Chunk Next(uint32_t frames, ChannelMask muted);
    uint32_t Rate() const { return rate_; }

  private:
    // Sends writes to the chip: those before the start apply at once, the rest at their time.
    class ChipSink : public play::RegisterSink {
      public:
        explicit ChipSink(uint32_t rate) : psg(rate) {}
        void Write(const play::RegWrite& w) override;
        play::Psg psg;
        uint64_t offset = 0; // chip clock of the first frame
        bool started = false;
        std::vector<float>* out = nullptr;
    };
    void Restart(uint64_t fromTick);
    uint64_t RollTick(uint64_t tick) const;

    std::shared_ptr<const CompiledText> compiled_;
    const TrackData* data_;
    int track_;
    bool loop_;
    uint32_t rate_;
    ChannelMask muted_;
    uint64_t endClock_ = 0; // chip clock where a play without loop stops
    uint64_t rendered_ = 0; // frames so far, since the last restart
    std::unique_ptr<ChipSink> chip_;
    std::unique_ptr<play::TrackRun> run_;
    play::Driver* driver_ = nullptr; // run_'s
};

// The WAV file (16-bit stereo at `rate`) of entry `track` as plinkfold-play writes it: loops
// played twice, then a two-second fade.
std::vector<uint8_t> ExportWav(const CompiledText& compiled, int track, ChannelMask muted,
                               uint32_t rate = 44100);
// The VGM file of entry `track`: one loop of the whole track with its loop point, or to its end.
std::vector<uint8_t> ExportVgm(const CompiledText& compiled, int track, ChannelMask muted,
                               const std::string& title);

} // namespace plinkfold::studio
