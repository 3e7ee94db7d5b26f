// Renders a planned track to audio: the driver model's register writes played through the
// chip model into a WAV file (with a fade-out after the last loop), or collected for a VGM.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "play/mute_filter.h"
#include "play/psg.h"
#include "play/song_plan.h"
#include "play/vgm_writer.h"

namespace plinkfold::play {

inline constexpr uint64_t kFadeClocks = 2ull * kChipClock; // the fade after the last loop

// Frames go out in blocks of this many, whatever the register traffic: a render's memory
// does not grow with the song.
inline constexpr size_t kRenderBlockFrames = 1 << 15;

// The clock at which a planned render ends: the song's end, or the end of the fade after the
// last loop, within the limit.
uint64_t RenderEndClock(const SongPlan& plan, uint64_t clockLimit);
// The frames the chip renders from the start up to `clock`.
inline uint64_t FramesUntil(uint64_t clock, uint32_t rate) {
    return clock * rate / kChipClock;
}

// Takes `count` interleaved stereo frames; false stops the render.
using FrameBlocks = std::function<bool(const float* frames, size_t count)>;

// Renders entry `track` as planned up to `endClock`, fading out over kFadeClocks from the
// song's end when it loops, and hands the frames to `out` in blocks of kRenderBlockFrames
// (the last one shorter). False when `out` stopped it. `progress`, when set, is called now
// and then with the share done (0 to 1). The channels in `muted` stay silent.
bool RenderBlocks(const SongView& song, int track, const SongPlan& plan, uint64_t endClock,
                  uint32_t rate, const FrameBlocks& out,
                  const std::function<void(double)>& progress = {}, ChannelMask muted = 0);

struct RenderResult {
    bool ok = false;
    std::string error;
    uint64_t frames = 0;
};

// Renders entry `track` as planned into a WAV file at `path` (an output name as OutputFile
// takes it, "-" for standard output).
RenderResult RenderWav(const SongView& song, int track, const SongPlan& plan, uint64_t clockLimit,
                       uint32_t rate, const std::string& path,
                       const std::function<void(double)>& progress = {});

// Entry `track` rendered into memory up to `endClock`: interleaved stereo frames, no fade.
std::vector<float> RenderFrames(const SongView& song, int track, uint64_t endClock, uint32_t rate);

// Where a VGM render ended, and where its loop starts when it has one.
struct VgmRun {
    std::optional<uint64_t> loopClock;
    uint64_t endClock = 0;
};

// Plays entry `track` into `vgm` from the start to the end of one loop of the whole track (or
// to the song's end), within the limit: the loop marked at its start, where the whole chip
// state is written again. The channels in `muted` stay silent; `tap`, when set, sees every
// write as well. Then finish `vgm` with the run's endClock.
VgmRun RenderVgm(const SongView& song, int track, const SongPlan& plan, uint64_t clockLimit,
                 VgmWriter& vgm, ChannelMask muted = 0, RegisterSink* tap = nullptr);

// Plans entry `track` as PlanTrack() does and plays it into `vgm` as RenderVgm() does, in one
// run of the driver: the writes stream into `vgm` as they come, and where the whole track's
// loop starts is known only once every channel has played its loop, so at every tick where a
// loop may start a second output writes what the loop's start would write, until it writes
// as the first one does; the file takes the bytes of the one at the loop's start. Sets `run`
// and returns the plan; `vgm` is then finished as after RenderVgm(). `oneRun` is false when
// the run could not give the file (rare: a loop found only after it had played twice, or more
// loop starts at once than are followed): `vgm` is then of no use and RenderVgm() with the
// plan makes the file.
SongPlan PlanVgm(const SongView& song, int track, int loops, uint64_t clockLimit, VgmWriter& vgm,
                 VgmRun& run, bool& oneRun, ChannelMask muted = 0);

// The VGM file of entry `track`, built in memory.
std::vector<uint8_t> VgmBytes(const SongView& song, int track, const SongPlan& plan,
                              uint64_t clockLimit, const std::string& title, ChannelMask muted = 0);

} // namespace plinkfold::play
