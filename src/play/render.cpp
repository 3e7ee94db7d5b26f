#include "play/render.h"

#include <algorithm>

#include "play/track_run.h"
#include "play/vgm_writer.h"
#include "play/wav_writer.h"

namespace plinkfold::play {

namespace {

// Plays the driver's writes through the chip and hands the frames on a block at a time,
// with the fade applied: the chip renders at most a block's time in one go, so a long gap
// between writes (a held note, a silence) never piles up frames.
class BlockSink : public RegisterSink {
  public:
    BlockSink(uint32_t rate, const FrameBlocks& out, uint64_t fadeStart, bool fades)
        : psg_(rate), out_(out), rate_(rate), fadeStart_(fadeStart), fades_(fades),
          blockClocks_(std::max<uint64_t>(1, kRenderBlockFrames * kChipClock / rate)) {}

    void Write(const RegWrite& w) override {
        Advance(w.clock);
        psg_.Write(w.reg, w.value);
    }

    void Advance(uint64_t clock) {
        while (ok_ && rendered_ < clock) {
            rendered_ = std::min(clock, rendered_ + blockClocks_);
            psg_.RenderUntil(rendered_, buf_);
            while (ok_ && buf_.size() >= 2 * kRenderBlockFrames)
                Emit(kRenderBlockFrames);
        }
    }

    // Hands on the frames left; false when the receiver stopped the render.
    bool Finish() {
        while (ok_ && !buf_.empty())
            Emit(std::min(kRenderBlockFrames, buf_.size() / 2));
        return ok_;
    }

    bool Ok() const { return ok_; }

  private:
    // The chip clock at frame `frame`, relative to the fade's start.
    double FadeTime(uint64_t frame) const {
        return static_cast<double>(frame) * kChipClock / rate_ - static_cast<double>(fadeStart_);
    }

    void Emit(size_t frames) {
        // A block that ends before the fade has nothing to fade.
        if (fades_ && frames > 0 && FadeTime(done_ + frames - 1) > 0) {
            for (size_t i = 0; i < frames; ++i) {
                double t = FadeTime(done_ + i);
                if (t <= 0) continue;
                float g =
                    static_cast<float>(std::max(0.0, 1.0 - t / static_cast<double>(kFadeClocks)));
                buf_[2 * i] *= g;
                buf_[2 * i + 1] *= g;
            }
        }
        ok_ = out_(buf_.data(), frames);
        done_ += frames;
        buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(2 * frames));
    }

    Psg psg_;
    const FrameBlocks& out_;
    uint32_t rate_;
    uint64_t fadeStart_;
    bool fades_;
    uint64_t blockClocks_;
    uint64_t rendered_ = 0; // the clock the chip has rendered to
    std::vector<float> buf_;
    uint64_t done_ = 0; // frames handed on
    bool ok_ = true;
};

} // namespace

uint64_t RenderEndClock(const SongPlan& plan, uint64_t clockLimit) {
    const uint64_t songEnd = plan.ClockAt(plan.endTick);
    return std::min(plan.loops ? songEnd + kFadeClocks : songEnd, clockLimit);
}

bool RenderBlocks(const SongView& song, int track, const SongPlan& plan, uint64_t endClock,
                  uint32_t rate, const FrameBlocks& out,
                  const std::function<void(double)>& progress, ChannelMask muted) {
    BlockSink sink(rate, out, plan.ClockAt(plan.endTick), plan.loops);
    TrackRun run(song, track, &sink, muted);
    Driver& d = run.Run();
    d.KeepNoRecord();
    uint64_t nextReport = 0;
    while (d.Clock() < endClock && !d.Finished() && sink.Ok()) {
        d.Tick();
        if (progress && d.Clock() >= nextReport) {
            progress(static_cast<double>(std::min(d.Clock(), endClock)) /
                     static_cast<double>(endClock));
            nextReport = d.Clock() + kChipClock / 4;
        }
    }
    sink.Advance(endClock);
    if (!sink.Finish()) return false;
    if (progress) progress(1.0);
    return true;
}

RenderResult RenderWav(const SongView& song, int track, const SongPlan& plan, uint64_t clockLimit,
                       uint32_t rate, const std::string& path,
                       const std::function<void(double)>& progress) {
    RenderResult res;
    const uint64_t end = RenderEndClock(plan, clockLimit);
    WavWriter wav;
    if (!wav.Open(path, rate, FramesUntil(end, rate))) {
        res.error = wav.Error();
        return res;
    }
    auto toWav = [&](const float* frames, size_t count) { return wav.Write(frames, count); };
    if (!RenderBlocks(song, track, plan, end, rate, toWav, progress) || !wav.Commit()) {
        res.error = wav.Error();
        return res;
    }
    res.ok = true;
    res.frames = wav.FramesWritten();
    return res;
}

namespace {

class MemorySink : public RegisterSink {
  public:
    explicit MemorySink(uint32_t rate) : psg(rate) {}
    void Write(const RegWrite& w) override {
        psg.RenderUntil(w.clock, frames);
        psg.Write(w.reg, w.value);
    }
    Psg psg;
    std::vector<float> frames;
};

} // namespace

std::vector<float> RenderFrames(const SongView& song, int track, uint64_t endClock, uint32_t rate) {
    MemorySink sink(rate);
    TrackRun run(song, track, &sink);
    Driver& d = run.Run();
    while (d.Clock() < endClock && !d.Finished())
        d.Tick();
    sink.psg.RenderUntil(endClock, sink.frames);
    return std::move(sink.frames);
}

VgmRun RenderVgm(const SongView& song, int track, const SongPlan& plan, uint64_t clockLimit,
                 VgmWriter& vgm, ChannelMask muted, RegisterSink* tap) {
    FanOut both({&vgm, tap});
    TrackRun run(song, track, tap != nullptr ? static_cast<RegisterSink*>(&both) : &vgm, muted);
    Driver& d = run.Run();
    d.KeepNoRecord();
    VgmRun res;
    const uint64_t endTick = plan.loopTick ? *plan.loopTick + plan.loopTicks : plan.endTick;
    while (d.Ticks() < endTick && d.Clock() < clockLimit) {
        if (plan.loopTick && d.Ticks() == *plan.loopTick) {
            res.loopClock = d.Clock();
            vgm.MarkLoop(d.Clock());
            d.RewriteState();
        }
        if (!d.Tick()) break;
    }
    res.endClock = std::min(d.Clock(), clockLimit);
    return res;
}

std::vector<uint8_t> VgmBytes(const SongView& song, int track, const SongPlan& plan,
                              uint64_t clockLimit, const std::string& title, ChannelMask muted) {
    VgmWriter vgm;
    const VgmRun run = RenderVgm(song, track, plan, clockLimit, vgm, muted);
    return vgm.Finish(run.endClock, title);
}

} // namespace plinkfold::play
