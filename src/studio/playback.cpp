#include "studio/playback.h"

#include <algorithm>

#include "play/render.h"
#include "play/wav_writer.h"

namespace plinkfold::studio {

using play::kChipClock;
using play::RegWrite;

void Playback::ChipSink::write(const RegWrite& w) {
    if (started) psg.renderUntil(w.clock - offset, *out);
    psg.write(w.reg, w.value);
}

Playback::Playback(std::shared_ptr<const CompiledText> compiled, int track, uint64_t fromTick,
                   bool loop, uint32_t rate, ChannelMask muted)
    : compiled_(std::move(compiled)), data_(compiled_->track(track)), track_(track), loop_(loop),
      rate_(rate), muted_(muted) {
    if (data_ == nullptr) throw std::invalid_argument("no such track");
    endClock_ = data_->plan.clockAt(data_->roll.endTick);
    restart(std::min(fromTick, data_->roll.endTick));
}

void Playback::restart(uint64_t fromTick) {
    chip_ = std::make_unique<ChipSink>(rate_);
    filter_ = std::make_unique<MuteFilter>(*chip_, muted_);
    driver_ = std::make_unique<play::Driver>(*compiled_->song(), track_, filter_.get());
    // Up to the start the writes only set the chip up: nothing is rendered.
    while (driver_->ticks() < fromTick && !driver_->finished())
        driver_->tick();
    chip_->offset = driver_->clock();
    chip_->started = true;
    rendered_ = 0;
}

uint64_t Playback::rollTick(uint64_t tick) const {
    const play::Roll& roll = data_->roll;
    if (tick < roll.endTick) return tick;
    if (roll.loopTick && roll.loopTicks > 0)
        return *roll.loopTick + (tick - *roll.loopTick) % roll.loopTicks;
    // Loops that never line up: go round the longest one.
    const play::RollChannel* longest = nullptr;
    for (const play::RollChannel& c : roll.channels)
        if (c.loopStart && c.loopLength > 0 &&
            (longest == nullptr ||
             *c.loopStart + c.loopLength > *longest->loopStart + longest->loopLength))
            longest = &c;
    if (longest == nullptr || tick < *longest->loopStart) return roll.endTick;
    return *longest->loopStart + (tick - *longest->loopStart) % longest->loopLength;
}

Chunk Playback::next(uint32_t frames, ChannelMask muted) {
    Chunk chunk;
    chunk.frames.reserve(static_cast<size_t>(frames) * 2 + 4);
    chip_->out = &chunk.frames;
    if (muted != muted_) {
        muted_ = muted;
        filter_->setMuted(muted, chip_->offset + chip_->psg.clock());
    }
    int restarts = 0;
    while (chunk.frames.size() / 2 < frames) {
        chip_->out = &chunk.frames;
        const size_t before = chunk.frames.size() / 2;
        // The chip clock (from the start) at which the last frame wanted is whole.
        uint64_t target = ((rendered_ + (frames - before)) * kChipClock + rate_ - 1) / rate_;
        bool atEnd = false;
        if (!loop_ && chip_->offset + target >= endClock_) {
            target = endClock_ > chip_->offset ? endClock_ - chip_->offset : 0;
            atEnd = true;
        }
        while (!driver_->finished() && driver_->clock() < chip_->offset + target) {
            const uint64_t at = (driver_->clock() - chip_->offset) * rate_ / kChipClock;
            const uint64_t frame = before + (at > rendered_ ? at - rendered_ : 0);
            chunk.marks.emplace_back(static_cast<uint32_t>(frame), rollTick(driver_->ticks()));
            driver_->tick();
        }
        const bool finished = driver_->finished();
        if (finished) target = std::min(target, driver_->clock() - chip_->offset);
        chip_->psg.renderUntil(target, chunk.frames);
        rendered_ += chunk.frames.size() / 2 - before;
        if (chunk.frames.size() / 2 == before && !finished && !atEnd) break; // no time passed
        if (atEnd) {
            chunk.ended = true;
            break;
        }
        if (finished && chip_->psg.clock() >= driver_->clock() - chip_->offset) {
            // The song ended: again from the start when looping (unless it takes no time).
            if (!loop_ || driver_->clock() == 0 || ++restarts > 1) {
                chunk.ended = !loop_ || driver_->clock() == 0;
                break;
            }
            restart(0);
        }
    }
    chip_->out = nullptr;
    return chunk;
}

namespace {

constexpr int kExportLoops = 2; // as plinkfold-play plays by default

uint64_t exportLimit() {
    return static_cast<uint64_t>(kPlanSeconds * kChipClock);
}

} // namespace

std::vector<uint8_t> exportWav(const CompiledText& compiled, int track, ChannelMask muted,
                               uint32_t rate) {
    const play::SongView& song = *compiled.song();
    const play::SongPlan plan = play::planTrack(song, track, kExportLoops, exportLimit());
    play::WavBytes wav(rate);
    play::renderBlocks(
        song, track, plan, play::renderEndClock(plan, exportLimit()), rate,
        [&wav](const float* frames, size_t count) {
            wav.write(frames, count);
            return true;
        },
        {}, muted);
    return wav.take();
}

std::vector<uint8_t> exportVgm(const CompiledText& compiled, int track, ChannelMask muted,
                               const std::string& title) {
    const play::SongView& song = *compiled.song();
    const play::SongPlan plan = play::planTrack(song, track, kExportLoops, exportLimit());
    return play::vgmFile(play::recordWrites(song, track, plan, exportLimit(), muted), title);
}

} // namespace plinkfold::studio
