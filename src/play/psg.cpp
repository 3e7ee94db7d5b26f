#include "play/psg.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <numbers>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// The level a noise step changes to: up when bit `bit` of the register is 1.
constexpr float kNoiseRise = 62.0f; // NoiseLevel(1) - NoiseLevel(0)

// Step `at` (units from the start of the sample before the first difference).
Step StepFrom(uint64_t at, float d) {
    const uint64_t sample = at / kClock;
    return MakeStep(static_cast<uint32_t>(sample) + 1,
                    static_cast<float>(static_cast<uint32_t>(at - sample * kClock)) * kPerUnit, d);
}

// A step `into` units after the start of the sample before the first difference.
Step StepInBlock(uint32_t into, float d) {
    const uint32_t sample = into / static_cast<uint32_t>(kClock);
    return MakeStep(sample + 1,
                    static_cast<float>(into - sample * static_cast<uint32_t>(kClock)) * kPerUnit,
                    d);
}

// The plain form: the changes of each run are the bits where the register's bit 0 is about
// to differ from the one before, found one after another.
size_t RecordNoise(NoiseRun& run, size_t runs, Step* out) {
    size_t n = 0;
    for (size_t r = 0; r < runs; ++r) {
        const uint32_t lfsr = run.lfsr;
        // Bit j of `changes`: step j of the run changes the level, to bit j + 1 of the register.
        auto changes = static_cast<uint32_t>((lfsr ^ (lfsr >> 1)) & 0xFFFF);
        while (changes != 0) {
            const int j = std::countr_zero(changes);
            changes &= changes - 1;
            out[n++] = StepFrom(run.at + static_cast<uint64_t>(j) * run.step,
                                ((lfsr >> (j + 1)) & 1) != 0 ? kNoiseRise : -kNoiseRise);
        }
        run.lfsr = LeapLfsr(lfsr);
        run.at += kLfsrLeap * run.step;
    }
    return n;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PLINKFOLD_WIDE_NOISE 1
// Sixteen lanes of steps laid out as Steps at `out`: the row and share MakeStep() gives for
// each phase, the lanes turned so that each 128-bit lane of the pairs' pairs holds one step.
__attribute__((target("avx512f"))) inline void StoreSteps(__m512i first, __m512 phase, __m512 d,
                                                          Step* out) {
    static_assert(sizeof(Step) == 16 && offsetof(Step, row) == 4 && offsetof(Step, d) == 8 &&
                  offsetof(Step, b) == 12);
    const __mmask16 all = 0xFFFF; // the zero-masked forms: no undefined register as a source
    const __m512 scaled = _mm512_mul_ps(phase, _mm512_set1_ps(kStepPhases));
    const __m512i row = _mm512_maskz_min_epi32(all, _mm512_maskz_cvttps_epi32(all, scaled),
                                               _mm512_set1_epi32(kStepPhases - 1));
    const __m512 b = _mm512_mul_ps(d, _mm512_sub_ps(scaled, _mm512_maskz_cvtepi32_ps(all, row)));
    // Lane 4l + t to lane 4t + l: after the two unpacks below, the 128-bit lane l of vector t
    // holds the four fields of step 4t + l.
    const __m512i turn = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m512i f = _mm512_maskz_permutexvar_epi32(all, turn, first);
    const __m512i r = _mm512_maskz_permutexvar_epi32(all, turn, row);
    const __m512i s = _mm512_maskz_permutexvar_epi32(all, turn, _mm512_castps_si512(d));
    const __m512i c = _mm512_maskz_permutexvar_epi32(all, turn, _mm512_castps_si512(b));
    const __m512i frLo = _mm512_maskz_unpacklo_epi32(all, f, r);
    const __m512i frHi = _mm512_maskz_unpackhi_epi32(all, f, r);
    const __m512i dbLo = _mm512_maskz_unpacklo_epi32(all, s, c);
    const __m512i dbHi = _mm512_maskz_unpackhi_epi32(all, s, c);
    const __mmask8 all8 = 0xFF;
    auto* o = reinterpret_cast<__m512i*>(out);
    _mm512_storeu_si512(o, _mm512_maskz_unpacklo_epi64(all8, frLo, dbLo));
    _mm512_storeu_si512(o + 1, _mm512_maskz_unpackhi_epi64(all8, frLo, dbLo));
    _mm512_storeu_si512(o + 2, _mm512_maskz_unpacklo_epi64(all8, frHi, dbHi));
    _mm512_storeu_si512(o + 3, _mm512_maskz_unpackhi_epi64(all8, frHi, dbHi));
}

// With AVX-512 the sixteen steps of a run at once: their samples and the units into them from
// the run's first step's and from each step's distance to it (split once into whole samples
// and units), the changing ones packed together and laid out as Steps.
__attribute__((target("avx512f"))) size_t RecordNoiseWide(NoiseRun& run, size_t runs, Step* out) {
    alignas(64) uint32_t wholeOf[16], unitsOf[16];
    for (uint32_t j = 0; j < 16; ++j) {
        const uint64_t span = j * run.step;
        wholeOf[j] = static_cast<uint32_t>(span / kClock + 1); // the difference after it
        unitsOf[j] = static_cast<uint32_t>(span % kClock);
    }
    const __m512i whole = _mm512_load_si512(wholeOf), units = _mm512_load_si512(unitsOf);
    const __m512i clock = _mm512_set1_epi32(static_cast<int>(kClock));
    const __m512i bitOf = _mm512_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const __m512 perUnit = _mm512_set1_ps(kPerUnit);
    const __m512 up = _mm512_set1_ps(kNoiseRise), down = _mm512_set1_ps(-kNoiseRise);
    const __mmask16 all = 0xFFFF; // the zero-masked forms: no undefined register as a source
    const uint64_t leap = kLfsrLeap * run.step;
    size_t n = 0;
    uint32_t next = run.lfsr; // held in locals: the steps written could alias the run
    uint64_t at = run.at;
    for (size_t r = 0; r < runs; ++r) {
        const uint32_t lfsr = next;
        const auto changes = static_cast<__mmask16>((lfsr ^ (lfsr >> 1)) & 0xFFFF);
        if (changes != 0) {
            const uint64_t sample = at / kClock;
            const auto into = static_cast<uint32_t>(at - sample * kClock);
            __m512i u = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(into)), units);
            const __mmask16 carry = _mm512_cmpge_epu32_mask(u, clock);
            u = _mm512_mask_sub_epi32(u, carry, u, clock);
            __m512i first = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(sample)), whole);
            first = _mm512_mask_add_epi32(first, carry, first, _mm512_set1_epi32(1));
            const __m512 phase = _mm512_mul_ps(_mm512_maskz_cvtepu32_ps(all, u), perUnit);
            const __mmask16 high = _mm512_test_epi32_mask(
                _mm512_maskz_srlv_epi32(all, _mm512_set1_epi32(static_cast<int>(lfsr)), bitOf),
                _mm512_set1_epi32(1));
            const __m512 d = _mm512_mask_blend_ps(high, down, up);
            const __m512i f = _mm512_maskz_compress_epi32(changes, first);
            StoreSteps(f, _mm512_maskz_compress_ps(changes, phase),
                       _mm512_maskz_compress_ps(changes, d), out + n);
            n += static_cast<size_t>(std::popcount(static_cast<unsigned>(changes)));
        }
        next = LeapLfsr(lfsr);
        at += leap;
    }
    run.lfsr = next;
    run.at = at;
    return n;
}
#endif

// The plain form: one change after another.
bool RecordWave(WaveRun& run, Step* out, size_t room, size_t& n) {
    for (; n < room; ++n) {
        const unsigned next = run.change + 1 == run.changes ? 0 : run.change + 1;
        const uint64_t toChange = (run.offset[run.change + 1] - run.offset[run.change]) * run.step;
        if (toChange > run.span) return true;
        run.at += toChange;
        run.span -= toChange;
        out[n] = StepInBlock(static_cast<uint32_t>(run.at), run.by[next]);
        run.change = next;
    }
    return false;
}

#ifdef PLINKFOLD_WIDE_NOISE
// Sixteen lanes from two halves (the zero-masked forms: no undefined register as a source).
__attribute__((target("avx512f"))) inline __m512i Join(__m256i lo, __m256i hi) {
    const __m512i low = _mm512_maskz_inserti64x4(0xFF, _mm512_setzero_si512(), lo, 0);
    return _mm512_maskz_inserti64x4(0xFF, low, hi, 1);
}

// With AVX-512 the next sixteen changes at once: their distances from the last change made
// (the offsets' differences, times the units of a sample, in 64 bits), those within the time
// left, their samples (the division in double, exact but for a quotient one short at a whole
// sample, which the remainder mends) and the units into them.
__attribute__((target("avx512f"))) bool RecordWaveWide(WaveRun& run, Step* out, size_t room,
                                                       size_t& n) {
    const __mmask16 all = 0xFFFF;
    const __mmask8 all8 = 0xFF;
    const __m512i step = _mm512_set1_epi64(static_cast<int64_t>(run.step));
    const __m512d perSample = _mm512_set1_pd(1.0 / kClock);
    const __m512i clock = _mm512_set1_epi32(static_cast<int>(kClock));
    const __m512 perUnit = _mm512_set1_ps(kPerUnit);
    // The run's place held in locals (the steps written could alias it), and the change
    // sixteen on found without a division in the loop.
    const uint32_t* offset = run.offset;
    const unsigned changes = run.changes, sixteen = 16 % changes;
    unsigned change = run.change;
    uint64_t runAt = run.at, runSpan = run.span;
    auto putBack = [&] {
        run.change = change;
        run.at = runAt;
        run.span = runSpan;
    };
    while (room - n >= 16) {
        const __m512i from = _mm512_set1_epi32(static_cast<int>(offset[change]));
        const __m512i ahead =
            _mm512_maskz_sub_epi32(all, _mm512_loadu_si512(offset + change + 1), from);
        const __m512i lo = _mm512_maskz_mul_epu32(
            all8, _mm512_maskz_cvtepu32_epi64(all8, _mm512_maskz_extracti64x4_epi64(0xF, ahead, 0)),
            step);
        const __m512i hi = _mm512_maskz_mul_epu32(
            all8, _mm512_maskz_cvtepu32_epi64(all8, _mm512_maskz_extracti64x4_epi64(0xF, ahead, 1)),
            step);
        const __m512i span = _mm512_set1_epi64(static_cast<int64_t>(runSpan));
        const auto within =
            static_cast<__mmask16>(_mm512_cmple_epu64_mask(lo, span) |
                                   (static_cast<unsigned>(_mm512_cmple_epu64_mask(hi, span)) << 8));
        const int count = std::popcount(static_cast<unsigned>(within));
        if (count > 0) {
            const __m512i at = _mm512_set1_epi64(static_cast<int64_t>(runAt));
            // Within the time left the times are below 2^32.
            const __m256i atLo = _mm512_maskz_cvtepi64_epi32(all8, _mm512_add_epi64(lo, at));
            const __m256i atHi = _mm512_maskz_cvtepi64_epi32(all8, _mm512_add_epi64(hi, at));
            const __m256i qLo = _mm512_maskz_cvttpd_epu32(
                all8, _mm512_mul_pd(_mm512_maskz_cvtepu32_pd(all8, atLo), perSample));
            const __m256i qHi = _mm512_maskz_cvttpd_epu32(
                all8, _mm512_mul_pd(_mm512_maskz_cvtepu32_pd(all8, atHi), perSample));
            const __m512i time = Join(atLo, atHi);
            __m512i sample = Join(qLo, qHi);
            __m512i units =
                _mm512_maskz_sub_epi32(all, time, _mm512_maskz_mullo_epi32(all, sample, clock));
            const __mmask16 oneShort = _mm512_cmpge_epu32_mask(units, clock);
            units = _mm512_mask_sub_epi32(units, oneShort, units, clock);
            sample = _mm512_mask_add_epi32(sample, oneShort, sample, _mm512_set1_epi32(1));
            const __m512i first = _mm512_maskz_add_epi32(all, sample, _mm512_set1_epi32(1));
            const __m512 phase = _mm512_mul_ps(_mm512_maskz_cvtepu32_ps(all, units), perUnit);
            const __m512 d = _mm512_loadu_ps(run.by + change + 1);
            StoreSteps(first, phase, d, out + n);
            n += static_cast<size_t>(count);
            const unsigned last = change + static_cast<unsigned>(count);
            const uint64_t moved = (offset[last] - offset[change]) * run.step;
            runAt += moved;
            runSpan -= moved;
            if (count < 16) {
                change = last % changes;
            } else {
                change += sixteen; // below 2 * changes
                if (change >= changes) change -= changes;
            }
        }
        if (count < 16) {
            putBack();
            return true;
        }
    }
    putBack();
    return RecordWave(run, out, room, n);
}
#endif

NoiseRecorder MakeNoiseRecorder() {
    static const NoiseRecorder recorder = NoiseRecorders().back();
    return recorder;
}

WaveRecorder MakeWaveRecorder() {
    static const WaveRecorder recorder = WaveRecorders().back();
    return recorder;
}

// Steps of 1.5 dB (a quarter of a doubling) below full: the volume's and both balances'.
int Attenuation(int volume, int channelNibble, int mainNibble) {
    return (31 - volume) + (31 - kBalanceScale[channelNibble & 15]) +
           (31 - kBalanceScale[mainNibble & 15]);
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

std::vector<WaveRecorder> WaveRecorders() {
    std::vector<WaveRecorder> forms{RecordWave};
#ifdef PLINKFOLD_WIDE_NOISE
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) forms.push_back(RecordWaveWide);
#endif
    return forms;
}

std::vector<NoiseRecorder> NoiseRecorders() {
    std::vector<NoiseRecorder> forms{RecordNoise};
#ifdef PLINKFOLD_WIDE_NOISE
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) forms.push_back(RecordNoiseWide);
#endif
    return forms;
}

double ChannelGain(int volume, int channelNibble, int mainNibble) {
    const int att = Attenuation(volume, channelNibble, mainNibble);
    if (att >= 31) return 0.0;
    return std::exp2(-att / 4.0);
}

Psg::Psg(uint32_t sampleRate)
    : rate_(sampleRate), diff_(1), addSteps_(MakeStepAdder()), mixSides_(MakeSideMixer()),
      recordNoise_(MakeNoiseRecorder()), recordWave_(MakeWaveRecorder()) {
    if (rate_ > 0) pole_ = std::exp(-2 * std::numbers::pi * kOutputCornerHz / rate_);
    // A side's gain per half level at each attenuation below 31: volume 31 - att, both
    // balances $F.
    for (int att = 0; att < 31; ++att)
        gains_[att] = static_cast<float>(kLevelStep / 2 * ChannelGain(31 - att, 15, 15));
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
    // ChannelGain() by its attenuation, from the table of its values.
    auto gain = [&](int channelNibble, int mainNibble) {
        const int att = Attenuation(volume, channelNibble, mainNibble);
        return att >= 31 ? 0.0f : gains_[att];
    };
    const float gl = on ? gain(c.balance >> 4, mainBalance_ >> 4) : 0.0f;
    const float gr = on ? gain(c.balance & 15, mainBalance_ & 15) : 0.0f;
    if (gl == c.gainL && gr == c.gainR) return;
    Differences& d = diff_[0];
    float* __restrict own = d.levels[ch].data();
    float* __restrict left = d.left.data();
    float* __restrict right = d.right.data();
    const float oldL = c.gainL, oldR = c.gainR;
    const size_t pending = c.pending;
    for (size_t j = 0; j < pending; ++j) {
        left[j] += oldL * own[j];
        right[j] += oldR * own[j];
    }
    std::fill_n(own, pending, 0.0f);
    stereoPending_ = std::max(stereoPending_, c.pending);
    c.pending = 0;
    if (c.level != 0) {
        const Step toLeft = StepAt(units_, (gl - oldL) * c.level);
        const Step toRight = StepAt(units_, (gr - oldR) * c.level);
        addSteps_(left, &toLeft, 1);
        stereoPending_ = std::max(stereoPending_, addSteps_(right, &toRight, 1));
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
// A time within the block being rendered is less than kBlock samples past sample done_, so
// its distance from it fits in 32 bits (kBlock * kClock < 2^32), and so does the division.
Step Psg::StepAt(uint64_t at, float d) const {
    static_assert(uint64_t{kBlock} * kClock < (uint64_t{1} << 32));
    return StepInBlock(static_cast<uint32_t>(at - done_ * kClock), d);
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

// The wave's changes of level in one cycle, for RenderWave().
void Psg::FindChanges(Channel& c) {
    c.changes = 0;
    for (int i = 0; i < 32; ++i) {
        c.levels[i] = HalfLevel(c.wave[i]);
        if (c.wave[i] != c.wave[(i + 31) & 31]) c.changeAt[c.changes++] = static_cast<uint8_t>(i);
    }
    for (unsigned j = 0; j < c.changes; ++j) {
        const unsigned at = c.changeAt[j], before = c.changeAt[j == 0 ? c.changes - 1 : j - 1];
        c.changeBy[j] = c.levels[at] - c.levels[before];
    }
    for (unsigned t = 0; t < kWaveChangesAhead && c.changes > 0; ++t) {
        const unsigned cycles = t / c.changes, j = t % c.changes;
        c.changeBy[t] = c.changeBy[j];
        c.changeOffset[t] = 32 * cycles + c.changeAt[j] - c.changeAt[0];
    }
    // The first change after each sample: the one at or past the sample after it.
    for (int i = 0, j = 0; i < 32 && c.changes > 0; ++i) {
        while (j < c.changes && c.changeAt[j] <= i)
            ++j;
        c.firstChange[i] = static_cast<uint8_t>(j == c.changes ? 0 : j);
    }
    c.changesStale = false;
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
    if (c.changesStale) FindChanges(c);
    if (c.changes == 0) {
        SkipWave(c.pos, c.into, c.step, span);
        return;
    }
    const uint64_t step = c.step;
    uint8_t pos = c.pos;
    uint64_t into = c.into;
    float level = c.level;
    size_t n = stepCount_;
    const uint64_t base = done_ * kClock; // the steps' times from here (StepAt())
    const unsigned j = c.firstChange[pos];
    const uint64_t toChange = ((c.changeAt[j] - pos) & 31u) * step - into;
    if (toChange <= span) {
        // The first change from the level playing, then the cycle's changes one after another.
        at += toChange;
        steps_[n++] = StepAt(at, c.levels[c.changeAt[j]] - level);
        WaveRun run{c.changeOffset.data(),
                    c.changeBy.data(),
                    c.changes,
                    j,
                    at - base,
                    span - toChange,
                    step};
        while (!recordWave_(run, steps_.data(), steps_.size(), n)) {
            stepCount_ = n;
            FlushSteps(ch);
            n = 0;
        }
        span = run.span;
        pos = c.changeAt[run.change];
        into = 0;
        level = c.levels[pos];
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
        steps_[n++] =
            MakeStep(static_cast<uint32_t>(sample) + 1,
                     static_cast<float>(static_cast<uint32_t>(at - sample * kClock)) * kPerUnit, d);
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
    // Whole runs of 16 steps as many as the steps' room holds at a time, then the rest.
    NoiseRun run{lfsr, first + step - base, step};
    uint64_t i = 1;
    while (count - i >= kLfsrLeap) {
        room(kLfsrLeap);
        const size_t runs =
            std::min<uint64_t>((count - i) / kLfsrLeap, (steps_.size() - n) / kLfsrLeap);
        n += recordNoise_(run, runs, steps_.data() + n);
        i += runs * kLfsrLeap;
    }
    lfsr = run.lfsr;
    if (i < count) {
        const uint64_t k = count - i;
        auto changes = static_cast<uint32_t>((lfsr ^ (lfsr >> 1)) & ((1u << k) - 1));
        room(kLfsrLeap);
        while (changes != 0) {
            const int j = std::countr_zero(changes);
            changes &= changes - 1;
            record(i + j, ((lfsr >> (j + 1)) & 1) != 0 ? kNoiseRise : -kNoiseRise);
        }
        lfsr = AdvanceLfsr(lfsr, k);
    }
    stepCount_ = n;
    FlushSteps(ch);
    c.lfsr = lfsr;
    c.level = NoiseLevel(lfsr);
}

// Completes n output samples: each channel's differences under its gains go to the two sides,
// their running sum through the high-pass at `out` (2n floats), and what lies past the n samples
// moves to the front. (A channel's differences past its pending ones are zero, so adding them all
// changes nothing.)
void Psg::Emit(size_t n, float* out) {
    float* o = out;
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
#if defined(__SSE2__)
    // The two sides side by side in one register, the same operations on each as below.
    __m128d sides = _mm_set_pd(r, l);
    const __m128d p = _mm_set1_pd(pole), p2 = _mm_set1_pd(pole2);
    for (; j + 2 <= n; j += 2) {
        const __m128 x = _mm_unpacklo_ps( // left j, right j, left j + 1, right j + 1
            _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mixedL + j))),
            _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mixedR + j))));
        const __m128d x0 = _mm_cvtps_pd(x), x1 = _mm_cvtps_pd(_mm_movehl_ps(x, x));
        const __m128d c = _mm_add_pd(_mm_mul_pd(p2, x0), _mm_mul_pd(p, x1));
        const __m128 first = _mm_cvtpd_ps(_mm_mul_pd(p, _mm_add_pd(sides, x0)));
        sides = _mm_add_pd(_mm_mul_pd(p2, sides), c);
        _mm_storeu_ps(o + 2 * j, _mm_movelh_ps(first, _mm_cvtpd_ps(sides)));
    }
    l = _mm_cvtsd_f64(sides);
    r = _mm_cvtsd_f64(_mm_unpackhi_pd(sides, sides));
#endif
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
    const size_t at = out.size();
    out.resize(at + 2 * FramesUntil(clock));
    RenderUntil(clock, out.data() + at);
}

size_t Psg::FramesUntil(uint64_t clock) const {
    const uint64_t target = clock * rate_;
    return units_ < target ? static_cast<size_t>(target / kClock - done_) : 0;
}

void Psg::RenderUntil(uint64_t clock, float* out) {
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
        if (n > 0) {
            Emit(n, out);
            out += 2 * n;
        }
    }
}

} // namespace plinkfold::play
