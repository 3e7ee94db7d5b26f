// A model of the target's programmable sound generator: six wavetable channels, noise on the
// last two, and a stereo mix rendered at a chosen sample rate.
//
// Registers (written through write(), as the sound driver writes them):
//   0  channel select (0-5)          5  channel balance: left nibble, right nibble
//   1  main balance: left, right     6  wave data (5 bits) / direct output
//   2  period, low 8 bits            7  noise: bit 7 on, bits 0-4 noise frequency
//   3  period, high 4 bits           8, 9  LFO (accepted, not modelled)
//   4  bit 7 channel on, bit 6 direct output (DDA), bits 0-4 volume
// Writing register 4 with DDA on and the channel off resets the channel's wave write index;
// register 6 then stores samples at the index (wrapping at 32) while the channel is off.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "play/psg_filter.h"

namespace plinkfold::play {

inline constexpr uint32_t kChipClock = 3579545; // Hz
inline constexpr int kChipChannels = kMixChannels;

// One register write at an absolute chip-clock time.
struct RegWrite {
    uint64_t clock = 0;
    uint8_t reg = 0;
    uint8_t value = 0;
    bool operator==(const RegWrite&) const = default;
};

// A register write of a run of writes at one clock.
struct RegPair {
    uint8_t reg = 0;
    uint8_t value = 0;
};

// Where the driver model sends its register writes, in time order.
class RegisterSink {
  public:
    virtual ~RegisterSink() = default;
    virtual void Write(const RegWrite& w) = 0;
    // `count` writes in order, all at chip clock `clock`: what the driver writes in a tick,
    // handed over at once.
    virtual void WriteAt(uint64_t clock, const RegPair* writes, size_t count) {
        for (size_t i = 0; i < count; ++i)
            Write({clock, writes[i].reg, writes[i].value});
    }
};

// Attenuation steps of a balance nibble (index: nibble value).
inline constexpr std::array<int, 16> kBalanceScale = {0,  3,  5,  7,  9,  11, 13, 15,
                                                      16, 19, 21, 23, 25, 27, 29, 31};

// Output of one wave level of a channel at volume 31 with both balances $F, in full scale,
// as the emulator has it: a square wave of levels 0 and 31 is -19.3 dBFS RMS.
inline constexpr double kLevelStep = 0.007065;

// A wave's changes of level after a change made, one after another, up to the end of the
// time being rendered: the change tables of a cycle (2 to 32 changes) taken on for
// kWaveChangesAhead changes.
inline constexpr int kWaveChangesAhead = 48;
struct WaveRun {
    const uint32_t* offset = nullptr; // wave samples from change 0 to each change
    const float* by = nullptr;        // the size of each change, in half levels
    unsigned changes = 0;             // in a cycle
    unsigned change = 0;              // the last change made (below `changes`)
    uint64_t at = 0; // its time, in units from the start of the sample before the first difference
    uint64_t span = 0; // the units left to render after it
    uint64_t step = 0; // units of one wave sample (below 2^32)
};
// Records the changes that follow at `out` until the time runs out (true) or fewer than
// `room` places are left (false; a wide form stops with fewer than 16), moving `run` on past
// them and counting them in `n`. Every form records the same steps.
using WaveRecorder = bool (*)(WaveRun& run, Step* out, size_t room, size_t& n);
std::vector<WaveRecorder> WaveRecorders();

// The noise generator's runs of 16 steps, from step `at` (units, from the start of the sample
// before the first difference): the steps that change the level recorded as the chip model
// records them. Every form (the plain one first, the widest last) records the same steps.
struct NoiseRun {
    uint32_t lfsr = 1; // the shift register before the run's first step
    uint64_t at = 0;   // the time of the run's first step
    uint64_t step = 0; // units between two steps
};
// Records `runs` runs of 16 steps, moving `run` on past them; returns the steps recorded
// (at most 16 a run) at `out`.
using NoiseRecorder = size_t (*)(NoiseRun& run, size_t runs, Step* out);
std::vector<NoiseRecorder> NoiseRecorders();

class Psg {
  public:
    explicit Psg(uint32_t sampleRate);

    uint32_t SampleRate() const { return rate_; }
    // Chip clocks rendered so far.
    uint64_t Clock() const;

    // Applies a register write at the current time.
    void Write(uint8_t reg, uint8_t value);

    // Renders up to absolute chip clock `clock` (no-op if already there), appending
    // interleaved stereo frames (left, right): the chip's output through a low-pass that keeps
    // what lies below 0.39 of the sample rate and removes what lies above half of it, then
    // through the output stage's first-order high-pass at 21 Hz. The frames come kStepDelay
    // (24) samples late. A wave level is kLevelStep of full scale, the levels centred on 15.5:
    // six channels at volume 31 and their extremes reach 0.66 of full scale.
    void RenderUntil(uint64_t clock, std::vector<float>& out);
    // The frames RenderUntil(clock) gives.
    size_t FramesUntil(uint64_t clock) const;
    // The same frames written at `out`, which has room for FramesUntil(clock) of them.
    void RenderUntil(uint64_t clock, float* out);

  private:
    static constexpr size_t kBlock = 256; // output samples rendered at a time
    // Differences kept per channel and side: a block and the steps that reach past it.
    static constexpr size_t kDiffLength = (kBlock + 1 + kStepSpan + 15) / 16 * 16;

    struct Channel {
        std::array<uint8_t, 32> wave{};
        uint32_t period = 0; // 12 bits; 0 acts as 4096
        uint8_t control = 0; // register 4
        uint8_t balance = 0; // register 5
        uint8_t noise = 0;   // register 7
        uint8_t dda = 0;     // last direct-output value
        uint8_t writeIndex = 0;
        // render state owned by the implementation
        uint8_t pos = 0;        // wave sample being played
        uint64_t into = 0;      // time into that sample, in units of 1/rate clock
        uint64_t step = 0;      // length of one wave sample in units: period * rate
        uint32_t lfsr = 1;      // 18-bit noise shift register
        uint64_t noiseInto = 0; // time into the current noise step, in units
        // The wave's changes of level in one cycle, in order: at sample changeAt[j], by
        // changeBy[j] half levels from the sample before; firstChange[i] is the first change
        // after sample i. changeBy and changeOffset (samples from change 0 to change j) go on
        // past the cycle into the cycles after it (WaveRun).
        std::array<uint8_t, 32> changeAt{}, firstChange{};
        std::array<float, kWaveChangesAhead> changeBy{};
        std::array<uint32_t, kWaveChangesAhead> changeOffset{};
        std::array<float, 32> levels{}; // the wave's samples in half levels
        uint8_t changes = 0;            // in a cycle: 0 for a wave of one value
        bool changesStale = true;
        float level = 0;            // the level being played, in half levels around 15.5
        float gainL = 0, gainR = 0; // output per half level on each side
        size_t pending = 0;         // its differences from here on are all zero
    };

    // Differences of the low-passed output from sample done_ on. Each channel keeps its own,
    // in half levels, for as long as its gains hold; they go into the two sides with those
    // gains when the gains change and when samples are completed. So every buffer takes its
    // changes in time order, and the samples come out the same however the time is cut.
    struct alignas(64) Differences {
        std::array<std::array<float, kDiffLength>, kChipChannels> levels{};
        std::array<float, kDiffLength> left{}, right{};
        std::array<float, kBlock + 16> mixedL{}, mixedR{}; // the sides of the samples completed
    };

    void SetPeriod(Channel& c, uint32_t period);
    bool Averaged(const Channel& c) const;
    float SourceLevel(const Channel& c) const;
    void SetGains(int ch);
    void Refresh(int ch);
    Step StepAt(uint64_t at, float d) const;
    void LevelStep(int ch, uint64_t at, float d);
    void FlushSteps(int ch);
    static void FindChanges(Channel& c);
    void RenderWave(int ch, uint64_t end);
    void RenderNoise(int ch, uint64_t end);
    void Emit(size_t n, float* out);

    uint32_t rate_;
    std::array<float, 31> gains_{}; // a side's gain per half level by attenuation (0 to 30)
    uint8_t select_ = 0;
    uint8_t mainBalance_ = 0;
    std::array<Channel, kChipChannels> ch_{};
    uint64_t units_ = 0; // rendered time in units of 1/rate clock
    uint64_t done_ = 0;  // output samples completed
    double pole_ = 0;    // the high-pass: y[n] = pole * (y[n-1] + x[n] - x[n-1])
    // Its state: the output before the current pair of samples, and the first input of the
    // pair when only that one is done.
    struct HighPass {
        double l = 0, r = 0;
        float xl = 0, xr = 0;
        bool split = false;
    } hp_;
    std::vector<Differences> diff_; // one, kept on the heap
    size_t stereoPending_ = 0;      // the two sides' differences from here on are all zero
    StepAdder addSteps_;
    SideMixer mixSides_;
    NoiseRecorder recordNoise_;
    WaveRecorder recordWave_;
    std::array<Step, 256> steps_{}; // steps of the channel being rendered, not yet added
    size_t stepCount_ = 0;
};

// Gain of a channel for its volume and the two balance nibbles on one side: 2^(-att/4) with
// att = (31 - volume) + (31 - S[channel nibble]) + (31 - S[main nibble]), 0 at att >= 31.
double ChannelGain(int volume, int channelNibble, int mainNibble);

} // namespace plinkfold::play
