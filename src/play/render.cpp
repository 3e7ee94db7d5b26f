#include "play/render.h"

#include <algorithm>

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

    void write(const RegWrite& w) override {
        advance(w.clock);
        psg_.write(w.reg, w.value);
    }

    void advance(uint64_t clock) {
        while (ok_ && rendered_ < clock) {
            rendered_ = std::min(clock, rendered_ + blockClocks_);
            psg_.renderUntil(rendered_, buf_);
            while (ok_ && buf_.size() >= 2 * kRenderBlockFrames)
                emit(kRenderBlockFrames);
        }
    }

    // Hands on the frames left; false when the receiver stopped the render.
    bool finish() {
        while (ok_ && !buf_.empty())
            emit(std::min(kRenderBlockFrames, buf_.size() / 2));
        return ok_;
    }

    bool ok() const { return ok_; }

  private:
    // The chip clock at frame `frame`, relative to the fade's start.
    double fadeTime(uint64_t frame) const {
        return static_cast<double>(frame) * kChipClock / rate_ - static_cast<double>(fadeStart_);
    }

    void emit(size_t frames) {
        // A block that ends before the fade has nothing to fade.
        if (fades_ && frames > 0 && fadeTime(done_ + frames - 1) > 0) {
            for (size_t i = 0; i < frames; ++i) {
                double t = fadeTime(done_ + i);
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

class LogSink : public RegisterSink {
  public:
    void write(const RegWrite& w) override { writes.push_back(w); }
    std::vector<RegWrite> writes;
};

} // namespace

uint64_t renderEndClock(const SongPlan& plan, uint64_t clockLimit) {
    const uint64_t songEnd = plan.clockAt(plan.endTick);
    return std::min(plan.loops ? songEnd + kFadeClocks : songEnd, clockLimit);
}

bool renderBlocks(const SongView& song, int track, const SongPlan& plan, uint64_t endClock,
                  uint32_t rate, const FrameBlocks& out,
                  const std::function<void(double)>& progress, ChannelMask muted) {
    BlockSink sink(rate, out, plan.clockAt(plan.endTick), plan.loops);
    MuteFilter filter(sink, muted);
    Driver d(song, track, muted != 0 ? static_cast<RegisterSink*>(&filter) : &sink);
    uint64_t nextReport = 0;
    while (d.clock() < endClock && !d.finished() && sink.ok()) {
        d.tick();
        if (progress && d.clock() >= nextReport) {
            progress(static_cast<double>(std::min(d.clock(), endClock)) /
                     static_cast<double>(endClock));
            nextReport = d.clock() + kChipClock / 4;
        }
    }
    sink.advance(endClock);
    if (!sink.finish()) return false;
    if (progress) progress(1.0);
    return true;
}

RenderResult renderWav(const SongView& song, int track, const SongPlan& plan, uint64_t clockLimit,
                       uint32_t rate, const std::string& path,
                       const std::function<void(double)>& progress) {
    RenderResult res;
    const uint64_t end = renderEndClock(plan, clockLimit);
    WavWriter wav;
    if (!wav.open(path, rate, framesUntil(end, rate))) {
        res.error = wav.error();
        return res;
    }
    auto toWav = [&](const float* frames, size_t count) { return wav.write(frames, count); };
    if (!renderBlocks(song, track, plan, end, rate, toWav, progress) || !wav.commit()) {
        res.error = wav.error();
        return res;
    }
    res.ok = true;
    res.frames = wav.framesWritten();
    return res;
}

namespace {

class MemorySink : public RegisterSink {
  public:
    explicit MemorySink(uint32_t rate) : psg(rate) {}
    void write(const RegWrite& w) override {
        psg.renderUntil(w.clock, frames);
        psg.write(w.reg, w.value);
    }
    Psg psg;
    std::vector<float> frames;
};

} // namespace

std::vector<float> renderFrames(const SongView& song, int track, uint64_t endClock, uint32_t rate) {
    MemorySink sink(rate);
    Driver d(song, track, &sink);
    while (d.clock() < endClock && !d.finished())
        d.tick();
    sink.psg.renderUntil(endClock, sink.frames);
    return std::move(sink.frames);
}

WriteLog recordWrites(const SongView& song, int track, const SongPlan& plan, uint64_t clockLimit,
                      ChannelMask muted) {
    WriteLog log;
    LogSink sink;
    MuteFilter filter(sink, muted);
    Driver d(song, track, muted != 0 ? static_cast<RegisterSink*>(&filter) : &sink);
    const uint64_t endTick = plan.loopTick ? *plan.loopTick + plan.loopTicks : plan.endTick;
    while (d.ticks() < endTick && d.clock() < clockLimit) {
        if (plan.loopTick && d.ticks() == *plan.loopTick) {
            log.loopClock = d.clock();
            d.rewriteState();
        }
        if (!d.tick()) break;
    }
    log.endClock = std::min(d.clock(), clockLimit);
    if (!plan.loopTick) log.loopClock.reset();
    log.writes = std::move(sink.writes);
    return log;
}

std::vector<uint8_t> vgmFile(const WriteLog& log, const std::string& title) {
    VgmWriter vgm;
    size_t i = 0;
    for (; i < log.writes.size(); ++i) {
        if (log.loopClock && log.writes[i].clock >= *log.loopClock) break;
        vgm.write(log.writes[i]);
    }
    if (log.loopClock) vgm.markLoop(*log.loopClock);
    for (; i < log.writes.size(); ++i)
        vgm.write(log.writes[i]);
    return vgm.finish(log.endClock, title);
}

} // namespace plinkfold::play
