#include "play/psg.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace plinkfold::play {

namespace {

constexpr uint64_t kClock = kChipClock;                       // units of time in a sample
constexpr float kPerUnit = 1.0f / static_cast<float>(kClock); // of a sample
// Corner of the output stage's first-order high-pass, fitted to the emulator's droop.
constexpr double kOutputCornerHz = 21.07;

uint32_t EffectivePeriod(uint32_t period) {
    return period == 0 ? 4096 : period;
}

// Chip clocks of one noise step for register 7's frequency bits: (31 - f) * 64, and 32 at 31.
uint64_t NoiseClocks(uint8_t reg7) {
    uint32_t nf = reg7 & 0x1F;
    return nf == 31 ? 32 : (31 - nf) * 64;
}

// Levels are kept in half steps around the middle of the 0-31 range: 2 * sample - 31.
float HalfLevel(uint8_t sample) {
    return static_cast<float>(2 * int{sample} - 31);
}

// The noise is at level 31 or 0 as bit 0 of the shift register is 1 or 0.
float NoiseLevel(uint32_t lfsr) {
    return static_cast<float>(static_cast<int>(lfsr & 1) * 62 - 31);
}

constexpr uint32_t NextLfsr(uint32_t l) {
    uint32_t fb = (l ^ (l >> 1) ^ (l >> 11) ^ (l >> 12) ^ (l >> 17)) & 1;
    return (l >> 1) | (fb << 17);
}

// The shift register 16 steps on, at three table look-ups: the rule is linear (shifts and
// exclusive ors), so the register after 16 steps is the exclusive or of where each 6-bit part
// of it leads on its own. Its bit 0 after step k (k <= 16) is its bit k now.
constexpr int kLfsrLeap = 16;
using LeapTable = std::array<std::array<uint32_t, 64>, 3>;

constexpr LeapTable MakeLeapTable() {
    LeapTable t{};
    for (int part = 0; part < 3; ++part)
        for (uint32_t v = 0; v < 64; ++v) {
            uint32_t l = v << (6 * part);
            for (int k = 0; k < kLfsrLeap; ++k)
                l = NextLfsr(l);
            t[part][v] = l;
        }
    return t;
}

constexpr LeapTable kLeap = MakeLeapTable();

uint32_t LeapLfsr(uint32_t l) {
    return kLeap[0][l & 63] ^ kLeap[1][(l >> 6) & 63] ^ kLeap[2][(l >> 12) & 63];
}

uint32_t AdvanceLfsr(uint32_t l, uint64_t count) {
    for (; count >= kLfsrLeap; count -= kLfsrLeap)
        l = LeapLfsr(l);
    for (; count > 0; --count)
        l = NextLfsr(l);
    return l;
}

// Moves a wave position `span` units on.
void SkipWave(uint8_t& pos, uint64_t& into, uint64_t step, uint64_t span) {
    const uint64_t total = into + span;
    if (total < step) {
        into = total;
        return;
    }
    const uint64_t whole = total / step;
    into = total - whole * step;
    pos = static_cast<uint8_t>((pos + whole) & 31);
}

} // namespace

double ChannelGain(int volume, int channelNibble, int mainNibble) {
    int att = (31 - volume) + (31 - kBalanceScale[channelNibble & 15]) +
              (31 - kBalanceScale[mainNibble & 15]);
    if (att >= 31) return 0.0;
    return std::exp2(-att / 4.0);
}

Psg::Psg(uint32_t sampleRate)
    : rate_(sampleRate), diff_(1), addSteps_(MakeStepAdder()), mixSides_(MakeSideMixer()) {
    if (rate_ > 0) pole_ = std::exp(-2 * std::numbers::pi * kOutputCornerHz / rate_);
    for (Channel& c : ch_)
        SetPeriod(c, 0);
}

uint64_t Psg::Clock() const {
    return rate_ == 0 ? 0 : units_ / rate_;
}

// A new period keeps the wave position: the same sample, the same fraction of it.
void Psg::SetPeriod(Channel& c, uint32_t period) {
    uint64_t oldPeriod = EffectivePeriod(c.period);
    c.period = period & 0xFFF;
    uint64_t newPeriod = EffectivePeriod(c.period);
    c.into = c.into * newPeriod / oldPeriod;
    c.step = newPeriod * rate_;
}

// A wave whose whole cycle passes within two output samples has its fundamental at or above
// half the sample rate: all of it but its average lies where the low-pass removes it, so it is
// heard as that average.
bool Psg::Averaged(const Channel& c) const {
    return 16 * c.step <= kClock;
}

float Psg::SourceLevel(const Channel& c) const {
    if ((c.control & 0x40) != 0) return HalfLevel(c.dda);
    if ((c.noise & 0x80) != 0) return NoiseLevel(c.lfsr);
    if (Averaged(c)) {
        int sum = 0;
        for (uint8_t s : c.wave)
            sum += s;
        return static_cast<float>(sum) / 16 - 31;
    }
    return HalfLevel(c.wave[c.pos]);
}

// New gains from the control, balance and main balance registers, from the current time on:
// what the channel's own differences hold goes to the two sides under the old gains, and the
// output steps from its level under the old gains to the same level under the new ones.
void Psg::SetGains(int ch) {
    Channel& c = ch_[ch];
    const bool on = (c.control & 0x80) != 0;
    const int volume = c.control & 0x1F;
    const double half = kLevelStep / 2;
    const float gl =
        on ? static_cast<float>(half * ChannelGain(volume, c.balance >> 4, mainBalance_ >> 4))
           : 0.0f;
    const float gr =
        on ? static_cast<float>(half * ChannelGain(volume, c.balance & 15, mainBalance_ & 15))
           : 0.0f;
    if (gl == c.gainL && gr == c.gainR) return;
    Differences& d = diff_[0];
    float* own = d.levels[ch].data();
    for (size_t j = 0; j < c.pending; ++j) {
        d.left[j] += c.gainL * own[j];
        d.right[j] += c.gainR * own[j];
    }
    std::fill_n(own, c.pending, 0.0f);
    stereoPending_ = std::max(stereoPending_, c.pending);
    c.pending = 0;
    if (c.level != 0) {
        const Step left = StepAt(units_, (gl - c.gainL) * c.level);
        const Step right = StepAt(units_, (gr - c.gainR) * c.level);
        addSteps_(d.left.data(), &left, 1);
        stereoPending_ = std::max(stereoPending_, addSteps_(d.right.data(), &right, 1));
    }
    c.gainL = gl;
    c.gainR = gr;
}

// After a register write: the output follows the channel's level from the current time on.
void Psg::Refresh(int ch) {
    Channel& c = ch_[ch];
    const float level = SourceLevel(c);
    if (level == c.level) return;
    if (c.gainL != 0 || c.gainR != 0) {
        LevelStep(ch, units_, level - c.level);
        FlushSteps(ch);
    }
    c.level = level;
}

void Psg::Write(uint8_t reg, uint8_t value) {
    if (reg == 0) {
        select_ = value & 7;
        return;
    }
    if (reg == 1) {
        mainBalance_ = value;
        for (int ch = 0; ch < kChipChannels; ++ch)
            SetGains(ch);
        return;
    }
    if (reg > 7 || select_ >= kChipChannels) return; // LFO (8, 9) and unknown registers
    Channel& c = ch_[select_];
    switch (reg) {
    case 2:
        SetPeriod(c, (c.period & 0xF00) | value);
        break;
    case 3:
        SetPeriod(c, (c.period & 0x0FF) | ((value & 0x0Fu) << 8));
        break;
    case 4:
        c.control = value;
        if ((value & 0xC0) == 0x40) c.writeIndex = 0;
        SetGains(select_);
        break;
    case 5:
        c.balance = value;
        SetGains(select_);
        break;
    case 6:
        c.dda = value & 0x1F;
        if ((c.control & 0x80) == 0) {
            c.wave[c.writeIndex] = c.dda;
            c.writeIndex = (c.writeIndex + 1) & 31;
            c.changesStale = true;
        }
        break;
    case 7:
        if (select_ < 4) return;
        c.noise = value;
        c.noiseInto = std::min(c.noiseInto, NoiseClocks(value) * rate_);
        break;
    default:
        break;
    }
    Refresh(select_);
}

// A step of size d at time `at` (units). Sample n shows the low-passed output at time n
// exactly, so a step within sample i first reaches the difference i + 1.
Step Psg::StepAt(uint64_t at, float d) const {
    const uint64_t sample = at / kClock;
    return {static_cast<size_t>(sample - done_) + 1,
            static_cast<float>(static_cast<uint32_t>(at - sample * kClock)) * kPerUnit, d};
}

// A change of channel ch's level by d half levels at time `at` (units), under its present
// gains.
void Psg::LevelStep(int ch, uint64_t at, float d) {
    steps_[stepCount_++] = StepAt(at, d);
    if (stepCount_ == steps_.size()) FlushSteps(ch);
}

void Psg::FlushSteps(int ch) {
    if (stepCount_ == 0) return;
    Channel& c = ch_[ch];
    c.pending =
        std::max(c.pending, addSteps_(diff_[0].levels[ch].data(), steps_.data(), stepCount_));
    stepCount_ = 0;
}

// The wave's steps from now to `end` (units): a step of the output at each change of level.
void Psg::RenderWave(int ch, uint64_t end) {
    Channel& c = ch_[ch];
    uint64_t at = units_, span = end - units_;
    if (Averaged(c)) {
        SkipWave(c.pos, c.into, c.step, span);
        return;
    }
    if (c.gainL == 0 && c.gainR == 0) { // unheard: only the position moves
        SkipWave(c.pos, c.into, c.step, span);
        c.level = HalfLevel(c.wave[c.pos]);
        return;
    }
    if (c.changesStale) {
        for (int i = 0; i < 32; ++i) {
            int k = 1;
            while (k < 32 && c.wave[(i + k) & 31] == c.wave[i])
                ++k;
            c.nextChange[i] = static_cast<uint8_t>(k < 32 ? k : 0);
            c.levels[i] = HalfLevel(c.wave[i]);
        }
        c.changesStale = false;
    }
    // The channel's fields in locals: the steps' stores cannot change them.
    const std::array<uint8_t, 32> nextChange = c.nextChange;
    const std::array<float, 32> levels = c.levels;
    const uint64_t step = c.step;
    uint8_t pos = c.pos;
    uint64_t into = c.into;
    float level = c.level;
    size_t n = stepCount_;
    for (;;) {
        const unsigned k = nextChange[pos];
        const uint64_t toChange = k * step - into;
        if (k == 0 || toChange > span) break;
        at += toChange;
        span -= toChange;
        pos = static_cast<uint8_t>((pos + k) & 31);
        into = 0;
        const float next = levels[pos];
        steps_[n++] = StepAt(at, next - level);
        level = next;
        if (n == steps_.size()) {
            stepCount_ = n;
            FlushSteps(ch);
            n = 0;
        }
    }
    stepCount_ = n;
    FlushSteps(ch);
    SkipWave(pos, into, c.step, span);
    c.pos = pos;
    c.into = into;
    c.level = level;
}

// The noise generator's steps from now to `end` (units). Half of them change the level, at
// random: the register is taken 16 steps at a time, and only the steps whose level differs from
// the one before are recorded.
void Psg::RenderNoise(int ch, uint64_t end) {
    Channel& c = ch_[ch];
    const uint64_t step = NoiseClocks(c.noise) * rate_, span = end - units_;
    const uint64_t left = step - c.noiseInto; // to the next step
    if (left > span) {
        c.noiseInto += span;
        return;
    }
    const uint64_t count = (span - left) / step + 1;
    c.noiseInto = span - left - (count - 1) * step;
    if (c.gainL == 0 && c.gainR == 0) { // unheard: only the shift register moves
        c.lfsr = AdvanceLfsr(c.lfsr, count);
        c.level = NoiseLevel(c.lfsr);
        return;
    }
    const uint64_t first = units_ + left; // the time of the first step
    const uint64_t base = done_ * kClock;
    size_t n = stepCount_;
    // Step i at its sample and the units into it.
    auto record = [&](uint64_t i, float d) {
        const uint64_t at = first + i * step - base;
        const uint64_t sample = at / kClock;
        steps_[n++] = {static_cast<size_t>(sample) + 1,
                       static_cast<float>(static_cast<uint32_t>(at - sample * kClock)) * kPerUnit,
                       d};
    };
    auto room = [&](size_t need) {
        if (steps_.size() - n >= need) return;
        stepCount_ = n;
        FlushSteps(ch);
        n = 0;
    };
    // The first step from whatever level is playing; then the level is the register's bit 0.
    uint32_t lfsr = NextLfsr(c.lfsr);
    float level = NoiseLevel(lfsr);
    if (level != c.level) {
        room(1);
        record(0, level - c.level);
    }
    const float rise = NoiseLevel(1) - NoiseLevel(0);
    uint64_t i = 1;
    for (; i < count; i += kLfsrLeap) {
        const uint64_t k = std::min<uint64_t>(kLfsrLeap, count - i);
        // Bit j of `changes`: step i + j changes the level, to bit j + 1 of the register.
        auto changes = static_cast<uint32_t>((lfsr ^ (lfsr >> 1)) & ((1u << k) - 1));
        room(kLfsrLeap);
        while (changes != 0) {
            const int j = std::countr_zero(changes);
            changes &= changes - 1;
            record(i + j, ((lfsr >> (j + 1)) & 1) != 0 ? rise : -rise);
        }
        lfsr = k == kLfsrLeap ? LeapLfsr(lfsr) : AdvanceLfsr(lfsr, k);
    }
    stepCount_ = n;
    FlushSteps(ch);
    c.lfsr = lfsr;
    c.level = NoiseLevel(lfsr);
}

// Completes n output samples: each channel's differences under its gains go to the two sides,
// their running sum through the high-pass to `out`, and what lies past the n samples moves to
// the front. (A channel's differences past its pending ones are zero, so adding them all
// changes nothing.)
void Psg::Emit(size_t n, std::vector<float>& out) {
    Differences& d = diff_[0];
    float* left = d.left.data();
    float* right = d.right.data();
    std::array<const float*, kChipChannels> levels{};
    std::array<float, kChipChannels> gl{}, gr{};
    for (int ch = 0; ch < kChipChannels; ++ch) {
        levels[ch] = d.levels[ch].data();
        gl[ch] = ch_[ch].gainL;
        gr[ch] = ch_[ch].gainR;
    }
    float* mixedL = d.mixedL.data();
    float* mixedR = d.mixedR.data();
    mixSides_(levels.data(), gl.data(), gr.data(), left, right, mixedL, mixedR, n);
    const size_t at = out.size();
    out.resize(at + 2 * n);
    float* o = out.data() + at;
    // The high-pass by pairs of samples (2k, 2k + 1): the second straight from the one before
    // the pair, so the sum runs through one multiply and one add every two samples, and the
    // first beside it. A pair split between two calls is finished in the next.
    const double pole = pole_, pole2 = pole_ * pole_;
    size_t j = 0;
    if (n > 0 && hp_.split) {
        hp_.l = pole2 * hp_.l + (pole2 * hp_.xl + pole * mixedL[0]);
        hp_.r = pole2 * hp_.r + (pole2 * hp_.xr + pole * mixedR[0]);
        o[0] = static_cast<float>(hp_.l);
        o[1] = static_cast<float>(hp_.r);
        hp_.split = false;
        j = 1;
    }
    double l = hp_.l, r = hp_.r;
    for (; j + 2 <= n; j += 2) {
        const double cl = pole2 * mixedL[j] + pole * mixedL[j + 1];
        const double cr = pole2 * mixedR[j] + pole * mixedR[j + 1];
        o[2 * j] = static_cast<float>(pole * (l + mixedL[j]));
        o[2 * j + 1] = static_cast<float>(pole * (r + mixedR[j]));
        l = pole2 * l + cl;
        r = pole2 * r + cr;
        o[2 * j + 2] = static_cast<float>(l);
        o[2 * j + 3] = static_cast<float>(r);
    }
    if (j < n) {
        hp_.xl = mixedL[j];
        hp_.xr = mixedR[j];
        hp_.split = true;
        o[2 * j] = static_cast<float>(pole * (l + mixedL[j]));
        o[2 * j + 1] = static_cast<float>(pole * (r + mixedR[j]));
    }
    hp_.l = l;
    hp_.r = r;
    for (int ch = 0; ch < kChipChannels; ++ch) {
        Channel& c = ch_[ch];
        if (c.pending == 0) continue;
        float* own = d.levels[ch].data();
        const size_t m = std::min(n, c.pending), rest = c.pending - m;
        std::copy(own + m, own + c.pending, own);
        std::fill(own + rest, own + c.pending, 0.0f);
        c.pending = rest;
    }
    const size_t used = std::max(n, stereoPending_), rest = used - n;
    std::copy(left + n, left + used, left);
    std::copy(right + n, right + used, right);
    std::fill(left + rest, left + used, 0.0f);
    std::fill(right + rest, right + used, 0.0f);
    stereoPending_ = rest;
    done_ += n;
}

void Psg::RenderUntil(uint64_t clock, std::vector<float>& out) {
    const uint64_t target = clock * rate_;
    while (units_ < target) {
        const uint64_t end = std::min<uint64_t>(target, (done_ + kBlock) * kClock);
        for (int ch = 0; ch < kChipChannels; ++ch) {
            const Channel& c = ch_[ch];
            // off: silent, position held; direct output: its level changes only by writes
            if ((c.control & 0x80) == 0 || (c.control & 0x40) != 0) continue;
            if ((c.noise & 0x80) != 0)
                RenderNoise(ch, end);
            else
                RenderWave(ch, end);
        }
        units_ = end;
        const auto n = static_cast<size_t>(end / kClock - done_);
        if (n > 0) Emit(n, out);
    }
}

} // namespace plinkfold::play
