/*
 * Plays a compiled track in pieces by running the driver tick by tick and letting its register
 * writes pull the chip's rendering along. Restart() builds a fresh chip and driver and runs
 * silently to the start tick; Next() then advances the driver to the clock a piece needs, notes
 * where ticks fall, and renders the rest. Clocks from the driver count from the song's start,
 * those of the chip from the first frame heard, and `offset` converts between them. The exports
 * take no part in this and render a whole track from a plan.
 */
#include "studio/playback.h"

#include <algorithm>

#include "play/render.h"
#include "play/wav_writer.h"

namespace plinkfold::studio {

using play::kChipClock;
using play::RegWrite;

// Sound up to the moment of the write is rendered with the old register values first; writing
// before rendering would make the change audible too early. Once `started` is set, `out` must
// point to a buffer whenever the driver ticks.
void Playback::ChipSink::Write(const RegWrite& w) {
    if (started) psg.RenderUntil(w.clock - offset, *out);
    psg.Write(w.reg, w.value);
}

// data_ points into what compiled_ owns, so compiled_ must be declared before it and be kept as
// long as the playback lives.
Playback::Playback(std::shared_ptr<const CompiledText> compiled, int track, uint64_t fromTick,
                   bool loop, uint32_t rate, ChannelMask muted)
    : compiled_(std::move(compiled)), data_(compiled_->Track(track)), track_(track), loop_(loop),
      rate_(rate), muted_(muted) {
    if (data_ == nullptr) throw std::invalid_argument("no such track");
    endClock_ = data_->plan.ClockAt(data_->roll.endTick);
    Restart(std::min(fromTick, data_->roll.endTick));
}

// The chip is made before the run, which is given a pointer to it. Both are replaced together, so
// driver_ and chip_->out from before the call are no longer valid.
void Playback::Restart(uint64_t fromTick) {
    chip_ = std::make_unique<ChipSink>(rate_);
    run_ = std::make_unique<play::TrackRun>(*compiled_->Song(), track_, chip_.get(), muted_);
    driver_ = &run_->Run();
    driver_->KeepNoRecord(); // the edit's run found where the channels go
    // Up to the start the writes only set the chip up: nothing is rendered.
    while (driver_->Ticks() < fromTick && !driver_->Finished())
        driver_->Tick();
    chip_->offset = driver_->Clock();
    chip_->started = true;
    rendered_ = 0;
}

uint64_t Playback::RollTick(uint64_t tick) const {
    const play::Roll& roll = data_->roll;
    if (tick < roll.endTick) return tick;
    // With a loop start of 96 and a length of 192, tick 500 becomes 96 + (404 % 192) = 116.
    if (roll.loopTick && roll.loopTicks > 0)
        return *roll.loopTick + (tick - *roll.loopTick) % roll.loopTicks;
    // Loops that never line up: go round the longest one.
    const play::RollChannel* longest = nullptr;
    // The channel chosen is the one whose loop ends last, which need not be the one with the
    // greatest loopLength.
    for (const play::RollChannel& c : roll.channels)
        if (c.loopStart && c.loopLength > 0 &&
            (longest == nullptr ||
             *c.loopStart + c.loopLength > *longest->loopStart + longest->loopLength))
            longest = &c;
    if (longest == nullptr || tick < *longest->loopStart) return roll.endTick;
    return *longest->loopStart + (tick - *longest->loopStart) % longest->loopLength;
}

Chunk Playback::Next(uint32_t frames, ChannelMask muted) {
    Chunk chunk;
    chunk.frames.reserve(static_cast<size_t>(frames) * 2 + 4);
    chip_->out = &chunk.frames;
    if (muted != muted_) {
        muted_ = muted;
        // The change takes effect where the chip has rendered to, put back on the driver's clock
        // by adding the offset.
        run_->SetMuted(muted, chip_->offset + chip_->psg.Clock());
    }
    int restarts = 0;
    while (chunk.frames.size() / 2 < frames) {
        // Restart() below may have replaced the chip, and a new one has no buffer.
        chip_->out = &chunk.frames;
        // The clock below is rounded up: at 10 clocks to 3 frames, 4 frames need (40 + 2) / 3 = 14
        // clocks, as 13 would give 3.9 frames.
        const size_t before = chunk.frames.size() / 2;
        // The chip clock (from the start) at which the last frame wanted is whole.
        uint64_t target = ((rendered_ + (frames - before)) * kChipClock + rate_ - 1) / rate_;
        bool atEnd = false;
        if (!loop_ && chip_->offset + target >= endClock_) {
            // A start at or past the end would make the unsigned difference wrap, so it becomes 0.
            target = endClock_ > chip_->offset ? endClock_ - chip_->offset : 0;
            atEnd = true;
        }
        while (!driver_->Finished() && driver_->Clock() < chip_->offset + target) {
            // The tick's frame counts from the last restart, `before` from the start of the piece.
            // With 300 frames in the piece and a restart just made, a tick at frame 20 is marked
            // 320.
            const uint64_t at = (driver_->Clock() - chip_->offset) * rate_ / kChipClock;
            const uint64_t frame = before + (at > rendered_ ? at - rendered_ : 0);
            chunk.marks.emplace_back(static_cast<uint32_t>(frame), RollTick(driver_->Ticks()));
            driver_->Tick();
        }
        const bool finished = driver_->Finished();
        // Nothing is rendered past the clock at which the driver finished.
        if (finished) target = std::min(target, driver_->Clock() - chip_->offset);
        chip_->psg.RenderUntil(target, chunk.frames);
        rendered_ += chunk.frames.size() / 2 - before;
        if (chunk.frames.size() / 2 == before && !finished && !atEnd) break; // no time passed
        if (atEnd) {
            chunk.ended = true;
            break;
        }
        if (finished && chip_->psg.Clock() >= driver_->Clock() - chip_->offset) {
            // The song ended: again from the start when looping (unless it takes no time).
            if (!loop_ || driver_->Clock() == 0 || ++restarts > 1) {
                // One restart a call is the limit, so a very short song gives a piece with fewer
                // frames than asked, yet `ended` stays false and the next call goes on.
                chunk.ended = !loop_ || driver_->Clock() == 0;
                break;
            }
            Restart(0);
        }
    }
    // The buffer belongs to the chunk being returned, so the chip must not keep its address.
    chip_->out = nullptr;
    return chunk;
}

namespace {

constexpr int kExportLoops = 2; // as plinkfold-play plays by default

uint64_t ExportLimit() {
    return static_cast<uint64_t>(kPlanSeconds * kChipClock);
}

// The plan of an export: the edit's own, for the loops played, where its run holds them (and
// was not cut short by its time).
play::SongPlan ExportPlan(const CompiledText& compiled, int track) {
    // A plan cut short by its time may lack the loops wanted, so it is not reused; the track is
    // then planned afresh below.
    if (const TrackData* data = compiled.Track(track); data != nullptr && !data->plan.timeCut)
        if (auto plan = play::WithLoops(data->plan, kExportLoops)) return std::move(*plan);
    return play::PlanTrack(*compiled.Song(), track, kExportLoops, ExportLimit());
}

} // namespace

std::vector<uint8_t> ExportWav(const CompiledText& compiled, int track, ChannelMask muted,
                               uint32_t rate) {
    const play::SongView& song = *compiled.Song();
    // The plan and the end of rendering are bound by the same limit.
    const play::SongPlan plan = ExportPlan(compiled, track);
    play::WavBytes wav(rate);
    play::RenderBlocks(
        song, track, plan, play::RenderEndClock(plan, ExportLimit()), rate,
        [&wav](const float* frames, size_t count) {
            wav.Write(frames, count);
            return true;
        },
        {}, muted);
    return wav.Take();
}

std::vector<uint8_t> ExportVgm(const CompiledText& compiled, int track, ChannelMask muted,
                               const std::string& title) {
    const play::SongView& song = *compiled.Song();
    const play::SongPlan plan = ExportPlan(compiled, track);
    return play::VgmBytes(song, track, plan, ExportLimit(), title, muted);
}

} // namespace plinkfold::studio
