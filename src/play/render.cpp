#include "play/render.h"

#include <algorithm>

#include "play/vgm_writer.h"
#include "play/wav_writer.h"

namespace plinkfold::play {

namespace {

constexpr size_t kBlockFrames = 1 << 15;

// Plays the driver's writes through the chip and streams the frames into the WAV file,
// applying the fade.
class WavSink : public RegisterSink {
  public:
    WavSink(uint32_t rate, WavWriter& wav, uint64_t fadeStart, bool fades)
        : psg_(rate), wav_(wav), rate_(rate), fadeStart_(fadeStart), fades_(fades) {}

    void write(const RegWrite& w) override {
        advance(w.clock);
        psg_.write(w.reg, w.value);
    }

    bool advance(uint64_t clock) {
        psg_.renderUntil(clock, buf_);
        if (buf_.size() >= 2 * kBlockFrames) return flush();
        return ok_;
    }

    bool flush() {
        if (!ok_ || buf_.empty()) return ok_;
        size_t frames = buf_.size() / 2;
        if (fades_) {
            for (size_t i = 0; i < frames; ++i) {
                // the chip clock at this frame, relative to the fade's start
                double t = static_cast<double>(done_ + i) * kChipClock / rate_ -
                           static_cast<double>(fadeStart_);
                if (t <= 0) continue;
                float g =
                    static_cast<float>(std::max(0.0, 1.0 - t / static_cast<double>(kFadeClocks)));
                buf_[2 * i] *= g;
                buf_[2 * i + 1] *= g;
            }
        }
        ok_ = wav_.write(buf_.data(), frames);
        done_ += frames;
        buf_.clear();
        return ok_;
    }

    bool ok() const { return ok_; }

  private:
    Psg psg_;
    WavWriter& wav_;
    uint32_t rate_;
    uint64_t fadeStart_;
    bool fades_;
    std::vector<float> buf_;
    uint64_t done_ = 0;
    bool ok_ = true;
};

class LogSink : public RegisterSink {
  public:
    void write(const RegWrite& w) override { writes.push_back(w); }
    std::vector<RegWrite> writes;
};

} // namespace

RenderResult renderWav(const SongView& song, int track, const SongPlan& plan, uint64_t clockLimit,
                       uint32_t rate, const std::string& path,
                       const std::function<void(double)>& progress) {
    RenderResult res;
    WavWriter wav;
    if (!wav.open(path, rate)) {
        res.error = wav.error();
        return res;
    }
    const uint64_t fadeStart = plan.clockAt(plan.endTick);
    const uint64_t end = std::min(plan.loops ? fadeStart + kFadeClocks : fadeStart, clockLimit);
    WavSink sink(rate, wav, fadeStart, plan.loops);
    Driver d(song, track, &sink);
    uint64_t nextReport = 0;
    while (d.clock() < end && sink.ok()) {
        if (!d.finished()) {
            d.tick();
        } else {
            sink.advance(end);
            break;
        }
        if (progress && d.clock() >= nextReport) {
            progress(static_cast<double>(d.clock()) / static_cast<double>(end));
            nextReport = d.clock() + kChipClock / 4;
        }
    }
    sink.advance(end);
    if (!sink.flush() || !wav.commit()) {
        res.error = wav.error();
        return res;
    }
    if (progress) progress(1.0);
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

WriteLog recordWrites(const SongView& song, int track, const SongPlan& plan, uint64_t clockLimit) {
    WriteLog log;
    LogSink sink;
    Driver d(song, track, &sink);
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
