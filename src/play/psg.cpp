#include "play/psg.h"

#include <algorithm>
#include <cmath>

namespace plinkfold::play {

namespace {

// Integrals are in levels times units and a sample spans kChipClock units; a channel's level
// is -16..15, so six at full volume stay within 96.
constexpr double kOutputScale = 1.0 / (96.0 * kChipClock);

uint32_t effectivePeriod(uint32_t period) {
    return period == 0 ? 4096 : period;
}

// Chip clocks of one noise step for register 7's frequency bits; 31 would give 0, so it
// steps as fast as 30.
uint64_t noiseClocks(uint8_t reg7) {
    uint32_t nf = reg7 & 0x1F;
    return nf == 31 ? 64 : (31 - nf) * 64;
}

int64_t noiseLevel(uint32_t lfsr) {
    return (lfsr & 1) != 0 ? 31 - 16 : 0 - 16;
}

uint32_t nextLfsr(uint32_t l) {
    uint32_t fb = (l ^ (l >> 1) ^ (l >> 11) ^ (l >> 12) ^ (l >> 17)) & 1;
    return (l >> 1) | (fb << 17);
}

} // namespace

double channelGain(int volume, int channelNibble, int mainNibble) {
    int att = (31 - volume) + (31 - kBalanceScale[channelNibble & 15]) +
              (31 - kBalanceScale[mainNibble & 15]);
    if (att >= 31) return 0.0;
    return std::exp2(-att / 4.0);
}

Psg::Psg(uint32_t sampleRate) : rate_(sampleRate) {
    for (Channel& c : ch_) {
        setPeriod(c, 0);
        for (int i = 0; i <= 64; ++i)
            c.prefix[i] = -16 * i; // all-zero wave
    }
}

uint64_t Psg::clock() const {
    return rate_ == 0 ? 0 : units_ / rate_;
}

// A new period keeps the wave position: the same sample, the same fraction of it.
void Psg::setPeriod(Channel& c, uint32_t period) {
    uint64_t oldPeriod = effectivePeriod(c.period);
    c.period = period & 0xFFF;
    uint64_t newPeriod = effectivePeriod(c.period);
    c.into = c.into * newPeriod / oldPeriod;
    c.step = newPeriod * rate_;
}

void Psg::updateGains(Channel& c) const {
    bool on = (c.control & 0x80) != 0;
    int volume = c.control & 0x1F;
    c.gainL = on ? channelGain(volume, c.balance >> 4, mainBalance_ >> 4) : 0.0;
    c.gainR = on ? channelGain(volume, c.balance & 15, mainBalance_ & 15) : 0.0;
}

void Psg::write(uint8_t reg, uint8_t value) {
    if (reg == 0) {
        select_ = value & 7;
        return;
    }
    if (reg == 1) {
        mainBalance_ = value;
        for (Channel& c : ch_)
            updateGains(c);
        return;
    }
    if (reg > 7 || select_ >= kChipChannels) return; // LFO (8, 9) and unknown registers
    Channel& c = ch_[select_];
    switch (reg) {
    case 2:
        setPeriod(c, (c.period & 0xF00) | value);
        break;
    case 3:
        setPeriod(c, (c.period & 0x0FF) | ((value & 0x0Fu) << 8));
        break;
    case 4:
        c.control = value;
        if ((value & 0xC0) == 0x40) c.writeIndex = 0;
        updateGains(c);
        break;
    case 5:
        c.balance = value;
        updateGains(c);
        break;
    case 6:
        c.dda = value & 0x1F;
        if ((c.control & 0x80) == 0) {
            c.wave[c.writeIndex] = c.dda;
            c.writeIndex = (c.writeIndex + 1) & 31;
            for (int i = 0; i < 64; ++i)
                c.prefix[i + 1] = c.prefix[i] + c.wave[i & 31] - 16;
        }
        break;
    case 7:
        if (select_ >= 4) {
            c.noise = value;
            c.noiseInto = std::min(c.noiseInto, noiseClocks(value) * rate_);
        }
        break;
    default:
        break;
    }
}

// Integral of (sample - 16) over the next `span` units, advancing the wave position.
int64_t Psg::waveIntegral(Channel& c, uint64_t span) const {
    const uint64_t left = c.step - c.into;
    if (span < left) { // the common case for notes below the sample rate
        c.into += span;
        return (int64_t{c.wave[c.pos]} - 16) * static_cast<int64_t>(span);
    }
    // The rest of this sample, then whole samples (whole cycles at once), then part of one.
    int64_t sum = (int64_t{c.wave[c.pos]} - 16) * static_cast<int64_t>(left);
    span -= left;
    c.pos = (c.pos + 1) & 31;
    if (span >= 4 * c.step) {
        const uint64_t whole = span / c.step;
        span %= c.step;
        const int64_t steps = static_cast<int64_t>(whole >> 5) * c.prefix[32] +
                              c.prefix[c.pos + (whole & 31)] - c.prefix[c.pos];
        sum += steps * static_cast<int64_t>(c.step);
        c.pos = static_cast<uint8_t>((c.pos + whole) & 31);
    }
    for (; span >= c.step; span -= c.step) { // a few: cheaper than dividing
        sum += (int64_t{c.wave[c.pos]} - 16) * static_cast<int64_t>(c.step);
        c.pos = (c.pos + 1) & 31;
    }
    c.into = span;
    return sum + (int64_t{c.wave[c.pos]} - 16) * static_cast<int64_t>(span);
}

// The same for the noise; its steps are at least 64 clocks long, so they are iterated.
int64_t Psg::noiseIntegral(Channel& c, uint64_t span) const {
    const uint64_t step = noiseClocks(c.noise) * rate_;
    uint64_t left = step - c.noiseInto;
    int64_t sum = 0;
    while (span >= left) {
        sum += noiseLevel(c.lfsr) * static_cast<int64_t>(left);
        span -= left;
        c.lfsr = nextLfsr(c.lfsr);
        c.noiseInto = 0;
        left = step;
    }
    c.noiseInto += span;
    return sum + noiseLevel(c.lfsr) * static_cast<int64_t>(span);
}

int64_t Psg::integral(Channel& c, uint64_t span) const {
    if ((c.control & 0x40) != 0) return (int64_t{c.dda} - 16) * static_cast<int64_t>(span);
    if ((c.noise & 0x80) != 0) return noiseIntegral(c, span);
    return waveIntegral(c, span);
}

void Psg::addSpan(uint64_t span, std::vector<float>& out) {
    for (Channel& c : ch_) {
        if ((c.control & 0x80) == 0) continue; // off: silent, position held
        auto v = static_cast<double>(integral(c, span));
        accL_ += c.gainL * v;
        accR_ += c.gainR * v;
    }
    intoSample_ += span;
    if (intoSample_ == kChipClock) {
        out.push_back(static_cast<float>(accL_ * kOutputScale));
        out.push_back(static_cast<float>(accR_ * kOutputScale));
        accL_ = accR_ = 0;
        intoSample_ = 0;
    }
}

// Adds one channel's next n whole output samples to mix_.
void Psg::mixWhole(Channel& c, size_t n) {
    double* mix = mix_.data();
    const double gl = c.gainL, gr = c.gainR;
    auto add = [&](size_t i, int64_t v) {
        mix[2 * i] += gl * static_cast<double>(v);
        mix[2 * i + 1] += gr * static_cast<double>(v);
    };
    constexpr auto span = uint64_t{kChipClock};
    if ((c.control & 0x40) != 0) {
        for (size_t i = 0; i < n; ++i)
            add(i, (int64_t{c.dda} - 16) * int64_t{kChipClock});
        return;
    }
    // Steps at least a sample long: at most one step edge in each sample, so each is two
    // levels weighted by the time on either side of the edge, computed without branches.
    if ((c.noise & 0x80) != 0) {
        const uint64_t step = noiseClocks(c.noise) * rate_;
        if (step >= span && c.noiseInto < step) {
            for (size_t i = 0; i < n; ++i) {
                const uint64_t left = step - c.noiseInto;
                const bool edge = span >= left;
                const uint64_t before = edge ? left : span;
                const uint32_t next = nextLfsr(c.lfsr);
                add(i, noiseLevel(c.lfsr) * static_cast<int64_t>(before) +
                           noiseLevel(next) * static_cast<int64_t>(span - before));
                c.noiseInto = edge ? span - left : c.noiseInto + span;
                c.lfsr = edge ? next : c.lfsr;
            }
            return;
        }
    } else if (c.step >= span) {
        for (size_t i = 0; i < n; ++i) {
            const uint64_t left = c.step - c.into;
            const bool edge = span >= left;
            const uint64_t before = edge ? left : span;
            const unsigned next = (c.pos + 1u) & 31;
            add(i, (int64_t{c.wave[c.pos]} - 16) * static_cast<int64_t>(before) +
                       (int64_t{c.wave[next]} - 16) * static_cast<int64_t>(span - before));
            c.into = edge ? span - left : c.into + span;
            c.pos = static_cast<uint8_t>(edge ? next : c.pos);
        }
        return;
    }
    for (size_t i = 0; i < n; ++i) // shorter steps: several in a sample
        add(i, integral(c, span));
}

void Psg::renderUntil(uint64_t clock, std::vector<float>& out) {
    const uint64_t target = clock * rate_;
    if (target <= units_) return;
    // The sample in progress, then whole samples a block at a time, then the start of the
    // next one.
    if (intoSample_ > 0) {
        uint64_t span = std::min<uint64_t>(target - units_, kChipClock - intoSample_);
        addSpan(span, out);
        units_ += span;
    }
    constexpr size_t kBlock = 1024;
    while (target - units_ >= kChipClock) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(kBlock, (target - units_) / kChipClock));
        mix_.assign(2 * n, 0.0);
        for (Channel& c : ch_)
            if ((c.control & 0x80) != 0) mixWhole(c, n);
        size_t at = out.size();
        out.resize(at + 2 * n);
        for (size_t i = 0; i < 2 * n; ++i)
            out[at + i] = static_cast<float>(mix_[i] * kOutputScale);
        units_ += n * uint64_t{kChipClock};
    }
    if (target > units_) {
        addSpan(target - units_, out);
        units_ = target;
    }
}

} // namespace plinkfold::play
