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

namespace plinkfold::play {

inline constexpr uint32_t kChipClock = 3579545; // Hz
inline constexpr int kChipChannels = 6;

// One register write at an absolute chip-clock time.
struct RegWrite {
    uint64_t clock = 0;
    uint8_t reg = 0;
    uint8_t value = 0;
    bool operator==(const RegWrite&) const = default;
};

// Where the driver model sends its register writes, in time order.
class RegisterSink {
  public:
    virtual ~RegisterSink() = default;
    virtual void write(const RegWrite& w) = 0;
};

// Attenuation steps of a balance nibble (index: nibble value).
inline constexpr std::array<int, 16> kBalanceScale = {0,  3,  5,  7,  9,  11, 13, 15,
                                                      16, 19, 21, 23, 25, 27, 29, 31};

class Psg {
  public:
    explicit Psg(uint32_t sampleRate);

    uint32_t sampleRate() const { return rate_; }
    // Chip clocks rendered so far.
    uint64_t clock() const;

    // Applies a register write at the current time.
    void write(uint8_t reg, uint8_t value);

    // Renders up to absolute chip clock `clock` (no-op if already there), appending
    // interleaved stereo frames (left, right), each output sample the box-filtered average
    // of the chip's output over its span. Full scale of one channel at volume 31 with both
    // balances $F is about 16/96; six such channels never exceed 1.0.
    void renderUntil(uint64_t clock, std::vector<float>& out);

  private:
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
        // prefix[i]: sum of (wave[j % 32] - 16) over j < i, so any span integrates in O(1)
        std::array<int32_t, 65> prefix{};
        double gainL = 0, gainR = 0;
    };

    void setPeriod(Channel& c, uint32_t period);
    void updateGains(Channel& c) const;
    // Integral of (output - 16) over the next `span` units, advancing the channel.
    int64_t integral(Channel& c, uint64_t span) const;
    int64_t waveIntegral(Channel& c, uint64_t span) const;
    int64_t noiseIntegral(Channel& c, uint64_t span) const;
    void addSpan(uint64_t span, std::vector<float>& out); // within one output sample
    void mixWhole(Channel& c, size_t n);                  // n whole samples into mix_

    uint32_t rate_;
    uint8_t select_ = 0;
    uint8_t mainBalance_ = 0;
    std::array<Channel, kChipChannels> ch_{};
    uint64_t units_ = 0; // rendered time in units of 1/rate clock
    // partial sums of the output sample being built
    double accL_ = 0, accR_ = 0;
    uint64_t intoSample_ = 0;
    std::vector<double> mix_; // sums of whole samples, left and right, rendered channel by channel
};

// Gain of a channel for its volume and the two balance nibbles on one side: 2^(-att/4) with
// att = (31 - volume) + (31 - S[channel nibble]) + (31 - S[main nibble]), 0 at att >= 31.
double channelGain(int volume, int channelNibble, int mainNibble);

} // namespace plinkfold::play
