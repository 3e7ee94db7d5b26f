#include "studio/playback.h"

#include <algorithm>

#include "play/render.h"
#include "play/wav_writer.h"

namespace plinkfold::studio {

using play::kChipClock;
using play::RegWrite;

void MuteFilter::write(const RegWrite& w) {
    if (w.reg == 0) select_ = static_cast<uint8_t>(w.value % play::kChipChannels);
    if (w.reg != 4) {
        out_.write(w);
        return;
    }
    control_[select_] = w.value;
    out_.write(mutedVoice(select_) ? RegWrite{w.clock, 4, static_cast<uint8_t>(w.value & 0x40)}
                                   : w);
}

void MuteFilter::setMuted(ChannelMask muted, uint64_t clock) {
    const ChannelMask changed = (muted ^ muted_) & ((1u << play::kChipChannels) - 1);
    muted_ = muted;
    if (changed == 0) return;
    for (int v = 0; v < play::kChipChannels; ++v) {
        if ((changed >> v & 1u) == 0) continue;
        out_.write({clock, 0, static_cast<uint8_t>(v)});
        out_.write(
            {clock, 4, static_cast<uint8_t>(mutedVoice(v) ? control_[v] & 0x40 : control_[v])});
    }
    out_.write({clock, 0, select_});
}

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
    startTick_ = driver_->ticks();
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

// Writes kept in memory, as the driver made them.
class WriteList : public play::RegisterSink {
  public:
    void write(const RegWrite& w) override { writes.push_back(w); }
    std::vector<RegWrite> writes;
};

// The chip's frames, converted into the WAV file a block at a time, faded out at the end.
class WavSink : public play::RegisterSink {
  public:
    WavSink(uint32_t rate, uint64_t fadeStart, bool fades)
        : psg_(rate), wav_(rate), rate_(rate), fadeStart_(fadeStart), fades_(fades) {}
    void write(const RegWrite& w) override {
        advance(w.clock);
        psg_.write(w.reg, w.value);
    }
    void advance(uint64_t clock) {
        psg_.renderUntil(clock, buf_);
        if (buf_.size() >= kBlock) flush();
    }
    std::vector<uint8_t> finish(uint64_t end) {
        psg_.renderUntil(end, buf_);
        flush();
        return wav_.take();
    }

  private:
    static constexpr size_t kBlock = 1 << 16;
    void flush() {
        const size_t frames = buf_.size() / 2;
        for (size_t i = 0; fades_ && i < frames; ++i) {
            const double t = static_cast<double>(done_ + i) * kChipClock / rate_ -
                             static_cast<double>(fadeStart_);
            if (t <= 0) continue;
            const auto g =
                static_cast<float>(std::max(0.0, 1.0 - t / static_cast<double>(play::kFadeClocks)));
            buf_[2 * i] *= g;
            buf_[2 * i + 1] *= g;
        }
        wav_.write(buf_.data(), frames);
        done_ += frames;
        buf_.clear();
    }
    play::Psg psg_;
    play::WavBytes wav_;
    uint32_t rate_;
    uint64_t fadeStart_;
    bool fades_;
    std::vector<float> buf_;
    uint64_t done_ = 0;
};

constexpr int kExportLoops = 2; // as plinkfold-play plays by default

uint64_t exportLimit() {
    return static_cast<uint64_t>(kPlanSeconds * kChipClock);
}

} // namespace

std::vector<uint8_t> exportWav(const CompiledText& compiled, int track, ChannelMask muted,
                               uint32_t rate) {
    const play::SongView& song = *compiled.song();
    const play::SongPlan plan = play::planTrack(song, track, kExportLoops, exportLimit());
    const uint64_t fadeStart = plan.clockAt(plan.endTick);
    const uint64_t end =
        std::min(plan.loops ? fadeStart + play::kFadeClocks : fadeStart, exportLimit());
    WavSink wav(rate, fadeStart, plan.loops);
    MuteFilter filter(wav, muted);
    play::Driver d(song, track, &filter);
    while (d.clock() < end && !d.finished())
        d.tick();
    return wav.finish(end);
}

std::vector<uint8_t> exportVgm(const CompiledText& compiled, int track, ChannelMask muted,
                               const std::string& title) {
    const play::SongView& song = *compiled.song();
    const play::SongPlan plan = play::planTrack(song, track, kExportLoops, exportLimit());
    play::WriteLog log = play::recordWrites(song, track, plan, exportLimit());
    WriteList kept;
    MuteFilter filter(kept, muted);
    for (const RegWrite& w : log.writes)
        filter.write(w);
    log.writes = std::move(kept.writes);
    return play::vgmFile(log, title);
}

} // namespace plinkfold::studio
