#include "play/render.h"

#include <algorithm>
#include <memory>
#include <optional>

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
    void WriteAt(uint64_t clock, const RegPair* writes, size_t count) override {
        Advance(clock);
        for (size_t i = 0; i < count; ++i)
            psg_.Write(writes[i].reg, writes[i].value);
    }

    // Renders up to `clock`, never more than a block into the buffer: a render stops where
    // the block fills, so the block goes out whole and nothing is left to move along.
    void Advance(uint64_t clock) {
        while (ok_ && rendered_ < clock) {
            // (At a rate above the chip's clock a clock can give two frames: then one clock on.)
            const uint64_t full = std::max(rendered_ + 1, LastClockOf(done_ + kRenderBlockFrames));
            rendered_ = std::min({clock, rendered_ + blockClocks_, full});
            // The chip writes straight into the buffer, which only ever grows.
            const size_t frames = psg_.FramesUntil(rendered_);
            if (buf_.size() < filled_ + 2 * frames) buf_.resize(filled_ + 2 * frames);
            psg_.RenderUntil(rendered_, buf_.data() + filled_);
            filled_ += 2 * frames;
            while (ok_ && filled_ >= 2 * kRenderBlockFrames)
                Emit(kRenderBlockFrames);
        }
    }

    // Hands on the frames left; false when the receiver stopped the render.
    bool Finish() {
        while (ok_ && filled_ > 0)
            Emit(std::min(kRenderBlockFrames, filled_ / 2));
        return ok_;
    }

    bool Ok() const { return ok_; }

  private:
    // The last clock up to which the chip has rendered no more than `frames` frames
    // (FramesUntil()); past the clock of the frames rendered so far while they are fewer.
    uint64_t LastClockOf(uint64_t frames) const { return ((frames + 1) * kChipClock - 1) / rate_; }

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
        std::copy(buf_.begin() + static_cast<std::ptrdiff_t>(2 * frames),
                  buf_.begin() + static_cast<std::ptrdiff_t>(filled_), buf_.begin());
        filled_ -= 2 * frames;
    }

    Psg psg_;
    const FrameBlocks& out_;
    uint32_t rate_;
    uint64_t fadeStart_;
    bool fades_;
    uint64_t blockClocks_;
    uint64_t rendered_ = 0; // the clock the chip has rendered to
    std::vector<float> buf_;
    size_t filled_ = 0; // of buf_'s floats, the frames rendered and not yet handed on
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

namespace {

// The outputs that write as if the whole track's loop started at their tick.
class LoopForks : public LoopStarts {
  public:
    // A fork's way: the driver's second output, its mute filter, its tick and its bytes.
    struct Fork {
        Fork(uint64_t at, VgmWriter from, const MuteFilter& filter)
            : tick(at), base(from.Position()), writer(std::move(from)), mute(writer, filter) {}
        uint64_t tick;
        uint64_t base; // where its bytes start
        VgmWriter writer;
        MuteFilter mute;
        int output = 0;
        bool open = true;     // still writing unlike the first output
        uint64_t mainEnd = 0; // where the first output was when they came to write the same
    };

    LoopForks(const SongView& song, VgmWriter& vgm, const TrackRun& run)
        : song_(song), vgm_(vgm), run_(run) {}

    std::vector<uint32_t> LoopTargets() const override { return song_.LabelAddresses(); }

    void MayStartHere(Driver& d) override {
        // The track's loop starts no earlier than any channel's loop or end known so far.
        uint64_t earliest = 0;
        for (const ChannelReport& r : d.Reports()) {
            if (r.loopStart) earliest = std::max(earliest, *r.loopStart);
            if (r.endTick) earliest = std::max(earliest, *r.endTick);
        }
        std::erase_if(forks_, [&](const std::unique_ptr<Fork>& f) {
            if (f->tick >= earliest) return false;
            if (f->open) Close(d, *f);
            return true;
        });
        if (open_ >= kMaxOpen || forks_.size() >= kMaxKept) return;
        auto f = std::make_unique<Fork>(d.Ticks(), vgm_.Fork(), run_.Filter());
        f->writer.MarkLoop(d.Clock());
        f->output =
            d.Fork(run_.Filter().Muted() == 0 ? static_cast<RegisterSink*>(&f->writer) : &f->mute);
        forks_.push_back(std::move(f));
        ++open_;
    }

    // After each tick: a fork that now writes as the first output does is done, one that grew
    // too long is given up.
    void Check(Driver& d) {
        if (open_ == 0) return;
        for (auto it = forks_.begin(); it != forks_.end();) {
            Fork& f = **it;
            if (f.open && d.SameAsFirst(f.output) && f.mute.SameState(run_.Filter()) &&
                f.writer.SameState(vgm_)) {
                f.mainEnd = vgm_.Position();
                Close(d, f);
            } else if (f.open && f.writer.Position() - f.base > kMaxBytes) {
                Close(d, f);
                it = forks_.erase(it);
                continue;
            }
            ++it;
        }
    }

    // Leaves out the forks' writes from chip clock `clock` on (the tick just run).
    void DropFrom(uint64_t clock) {
        for (auto& f : forks_)
            if (f->open) f->writer.DropFrom(clock);
    }

    // Gives the file the bytes of the fork at `tick`; false when there is none.
    bool TakeLoopAt(uint64_t tick) {
        for (auto& f : forks_) {
            if (f->tick != tick) continue;
            vgm_.Adopt(f->writer, f->open ? vgm_.Position() : f->mainEnd, f->open);
            return true;
        }
        return false;
    }

  private:
    void Close(Driver& d, Fork& f) {
        d.DropFork(f.output);
        f.open = false;
        --open_;
    }

    static constexpr int kMaxOpen = 8;
    static constexpr size_t kMaxKept = 256; // a few hundred bytes each
    static constexpr uint64_t kMaxBytes = 1 << 20;
    const SongView& song_;
    VgmWriter& vgm_;
    const TrackRun& run_;
    std::vector<std::unique_ptr<Fork>> forks_;
    int open_ = 0;
};

} // namespace

SongPlan PlanVgm(const SongView& song, int track, int loops, uint64_t clockLimit, VgmWriter& vgm,
                 VgmRun& res, bool& oneRun, ChannelMask muted) {
    SongPlan plan;
    TrackRun run(song, track, &vgm, muted, nullptr, true);
    Driver& d = run.Run();
    LoopForks forks(song, vgm, run);
    d.WatchLoopStarts(&forks);
    // The ticks as PlanTrack() runs them. The writes of the tick just run are still held by
    // the writers (they hold those of the latest clock), so that one past the file's end can
    // be left out.
    uint64_t lastClock = 0; // where the tick just run started
    // The file as it stands at the song's end, for a run that goes on round the whole
    // track's loop: the file ends here when the limit comes first.
    std::optional<VgmWriter> atEnd;
    uint64_t endClock = 0;
    // Leaves out the writes of the tick that started at `clock`: the first tick shares its
    // clock with the driver's first writes, which stay.
    const size_t firstWrites = vgm.HeldWrites();
    auto leaveOut = [&](VgmWriter& w, uint64_t clock) {
        if (clock == 0)
            w.KeepHeld(firstWrites);
        else
            w.DropFrom(clock);
    };
    auto tick = [&](std::optional<uint64_t> cut) {
        if (cut && d.Ticks() == *cut + 1) {
            atEnd = vgm.Fork(); // with the writes of tick `cut`, left out when it is used
            endClock = lastClock;
        }
        lastClock = d.Clock();
        d.Tick();
        plan.Record(d.Ticks(), d.Clock());
        forks.Check(d);
    };
    plan.Record(0, 0);
    while (!d.Settled() && d.Clock() < clockLimit)
        tick(std::nullopt);
    const PlanGoal goal = SettlePlan(plan, d, loops);
    d.WatchLoopStarts(nullptr); // every loop start to come is known
    const uint64_t songEnd = plan.endTick;
    while (d.Ticks() < goal.tick && d.Clock() < clockLimit && !d.Finished())
        tick(songEnd);
    ClosePlan(plan, d, goal);

    // The file ends where RenderVgm() ends it: one loop after the loop's start, or at the
    // song's end, within the limit.
    const uint64_t ran = d.Ticks();
    const uint64_t end =
        std::min(plan.loopTick ? *plan.loopTick + plan.loopTicks : plan.endTick, ran);
    oneRun = end + 1 >= ran;
    if (end == ran) {
        res.endClock = std::min(d.Clock(), clockLimit);
    } else if (end + 1 == ran) {
        leaveOut(vgm, lastClock);
        if (lastClock > 0) forks.DropFrom(lastClock); // a loop ends after the first tick
        res.endClock = std::min(lastClock, clockLimit);
    } else if (atEnd && !plan.loopTick && end == songEnd) {
        // The limit came before the whole track's loop: the file ends at the song's end.
        vgm.Adopt(*atEnd, vgm.Position(), true);
        leaveOut(vgm, endClock);
        res.endClock = std::min(endClock, clockLimit);
        oneRun = true;
    }
    if (oneRun && plan.loopTick) {
        res.loopClock = plan.ClockAt(*plan.loopTick);
        oneRun = forks.TakeLoopAt(*plan.loopTick);
    }
    return plan;
}

std::vector<uint8_t> VgmBytes(const SongView& song, int track, const SongPlan& plan,
                              uint64_t clockLimit, const std::string& title, ChannelMask muted) {
    VgmWriter vgm;
    const VgmRun run = RenderVgm(song, track, plan, clockLimit, vgm, muted);
    return vgm.Finish(run.endClock, title);
}

} // namespace plinkfold::play
