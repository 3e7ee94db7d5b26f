// The chip model measured from its output: pitch, levels, noise, the box filter and the
// register protocol, with registers written the way the sound driver writes them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

#include "play/psg.h"

namespace plinkfold::play {
namespace {

using Wave = std::array<uint8_t, 32>;

Wave square() {
    Wave w{};
    for (int i = 0; i < 16; ++i)
        w[i] = 31;
    return w;
}

Wave saw() {
    Wave w{};
    for (int i = 0; i < 32; ++i)
        w[i] = static_cast<uint8_t>(i);
    return w;
}

Wave constant(uint8_t v) {
    Wave w{};
    w.fill(v);
    return w;
}

Wave scrambled() {
    Wave w{};
    uint32_t x = 12345;
    for (uint8_t& s : w) {
        x = x * 1103515245 + 12345;
        s = static_cast<uint8_t>((x >> 16) & 31);
    }
    return w;
}

// Loads a wave as the driver does: reset the write index, channel off, 32 samples.
void loadWave(Psg& psg, int channel, const Wave& w) {
    psg.write(0, static_cast<uint8_t>(channel));
    psg.write(4, 0x40);
    psg.write(4, 0x00);
    for (uint8_t s : w)
        psg.write(6, s);
}

void setPeriod(Psg& psg, int channel, uint32_t period) {
    psg.write(0, static_cast<uint8_t>(channel));
    psg.write(2, static_cast<uint8_t>(period & 0xFF));
    psg.write(3, static_cast<uint8_t>(period >> 8));
}

// Sets period and balances, then turns the channel on at `volume`.
void start(Psg& psg, int channel, uint32_t period, int volume = 31, uint8_t balance = 0xFF,
           uint8_t mainBalance = 0xFF) {
    setPeriod(psg, channel, period);
    psg.write(5, balance);
    psg.write(1, mainBalance);
    psg.write(4, static_cast<uint8_t>(0x80 | volume));
}

uint64_t clockAt(double seconds) {
    return static_cast<uint64_t>(std::llround(seconds * kChipClock));
}

struct Stereo {
    std::vector<double> left, right;
};

Stereo split(const std::vector<float>& frames) {
    Stereo s;
    for (size_t i = 0; i + 1 < frames.size(); i += 2) {
        s.left.push_back(frames[i]);
        s.right.push_back(frames[i + 1]);
    }
    return s;
}

Stereo renderFor(Psg& psg, double seconds) {
    std::vector<float> out;
    psg.renderUntil(psg.clock() + clockAt(seconds), out);
    return split(out);
}

double mean(const std::vector<double>& x) {
    double sum = 0;
    for (double v : x)
        sum += v;
    return sum / static_cast<double>(x.size());
}

double acRms(const std::vector<double>& x) {
    double m = mean(x), sum = 0;
    for (double v : x)
        sum += (v - m) * (v - m);
    return std::sqrt(sum / static_cast<double>(x.size()));
}

// Rising crossings of the mean, located by linear interpolation, counted over the signal.
double measureFrequency(const std::vector<double>& x, double rate) {
    double m = mean(x);
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < x.size(); ++i) {
        double a = x[i - 1] - m, b = x[i] - m;
        if (a < 0 && b >= 0) {
            double t = static_cast<double>(i - 1) + a / (a - b);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) / (last - first) * rate;
}

// The wave sample (0-31) heard at `clock`, for one channel at full level.
int levelAt(const Stereo& s, uint32_t rate, uint64_t clock) {
    size_t n = static_cast<size_t>(clock * rate / kChipClock);
    return static_cast<int>(std::lround(s.left.at(n) * 96 + 16));
}

// Runs of whole levels (0-31) of one channel at full level, with their lengths in samples.
// A sample across a step of a saw averages two neighbours: at most a lone sample can land
// on a whole level by chance, so runs shorter than 3 are dropped.
std::vector<std::pair<int, int>> levelRuns(const std::vector<double>& x) {
    std::vector<std::pair<int, int>> raw, runs;
    for (double v : x) {
        double level = v * 96 + 16;
        int l =
            std::abs(level - std::round(level)) > 1e-3 ? -1 : static_cast<int>(std::lround(level));
        if (raw.empty() || raw.back().first != l)
            raw.push_back({l, 1});
        else
            ++raw.back().second;
    }
    for (auto [level, length] : raw) {
        if (level < 0 || length < 3) continue;
        if (!runs.empty() && runs.back().first == level)
            runs.back().second += length;
        else
            runs.push_back({level, length});
    }
    return runs;
}

TEST(Psg, SquareWavePitchFollowsThePeriod) {
    const uint32_t rate = 44100;
    double previous = 0;
    for (uint32_t period : {1712u, 856u, 428u, 214u, 107u}) {
        SCOPED_TRACE(period);
        Psg psg(rate);
        loadWave(psg, 0, square());
        start(psg, 0, period);
        double f = measureFrequency(renderFor(psg, 4.0).left, rate);
        EXPECT_NEAR(f, 3579545.0 / (32.0 * period), 0.5);
        if (previous > 0) {
            EXPECT_NEAR(f / previous, 2.0, 0.02);
        }
        previous = f;
    }
}

TEST(Psg, MiddleCIsAt261Hz) {
    Psg psg(48000);
    loadWave(psg, 3, square());
    start(psg, 3, 0x1AC);
    EXPECT_NEAR(measureFrequency(renderFor(psg, 4.0).right, 48000), 261.35, 0.5);
}

TEST(Psg, VolumeAndBalancesAttenuateInStepsOfOneAndAHalfDecibels) {
    constexpr double kSilent = -INFINITY;
    struct Case {
        int volume;
        uint8_t balance, mainBalance;
        double leftDb, rightDb;
    };
    const Case cases[] = {
        {27, 0xFF, 0xFF, -6.02, -6.02},    {31, 0xFB, 0xFF, 0, -12.04},
        {31, 0xFF, 0xBF, -12.04, 0},       {23, 0xD7, 0xFF, -18.06, -36.12},
        {31, 0xFF, 0x7D, -24.08, -6.02},   {1, 0xFF, 0xFF, -45.15, -45.15},
        {15, 0x7F, 0xFF, kSilent, -24.08}, {31, 0x0F, 0xFF, kSilent, 0},
        {0, 0xFF, 0xFF, kSilent, kSilent},
    };
    auto measure = [](int volume, uint8_t balance, uint8_t mainBalance) {
        Psg psg(44100);
        loadWave(psg, 1, square());
        start(psg, 1, 300, volume, balance, mainBalance);
        return renderFor(psg, 1.0);
    };
    Stereo ref = measure(31, 0xFF, 0xFF);
    double refRms = acRms(ref.left);
    ASSERT_GT(refRms, 0.1);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.volume << " " << int{c.balance} << " " << int{c.mainBalance});
        Stereo s = measure(c.volume, c.balance, c.mainBalance);
        for (auto [side, db] : {std::pair{&s.left, c.leftDb}, std::pair{&s.right, c.rightDb}}) {
            if (db == kSilent) {
                for (double v : *side)
                    ASSERT_EQ(v, 0.0);
            } else {
                EXPECT_NEAR(20 * std::log10(acRms(*side) / refRms), db, 0.05);
            }
        }
    }
}

TEST(Psg, ChannelThatIsOffIsSilent) {
    Psg psg(44100);
    loadWave(psg, 2, square());
    start(psg, 2, 428);
    psg.write(4, 0x1F); // volume 31, not on
    Stereo s = renderFor(psg, 0.5);
    ASSERT_FALSE(s.left.empty());
    for (size_t i = 0; i < s.left.size(); ++i) {
        ASSERT_EQ(s.left[i], 0.0);
        ASSERT_EQ(s.right[i], 0.0);
    }
}

TEST(Psg, ChannelsAddAndSixAtFullScaleReachButNeverExceedOne) {
    // A constant wave of 0 is the lowest a channel can go: -16 of the 96 steps.
    Psg low(44100);
    for (int ch = 0; ch < kChipChannels; ++ch) {
        loadWave(low, ch, constant(0));
        start(low, ch, 100 + 37 * static_cast<uint32_t>(ch));
    }
    Stereo s = renderFor(low, 0.2);
    for (double v : s.left) {
        ASSERT_NEAR(v, -1.0, 1e-6);
        ASSERT_GE(v, -1.0);
    }

    // Two channels together are the sum of each alone.
    auto render = [](bool first, bool second) {
        Psg psg(44100);
        loadWave(psg, 0, square());
        loadWave(psg, 5, saw());
        if (first) start(psg, 0, 428);
        if (second) start(psg, 5, 301, 29, 0xEA);
        return renderFor(psg, 0.3);
    };
    Stereo a = render(true, false), b = render(false, true), both = render(true, true);
    ASSERT_EQ(both.left.size(), a.left.size());
    for (size_t i = 0; i < both.left.size(); ++i) {
        ASSERT_NEAR(both.left[i], a.left[i] + b.left[i], 1e-6);
        ASSERT_NEAR(both.right[i], a.right[i] + b.right[i], 1e-6);
    }
    EXPECT_GT(acRms(a.left), 0.05); // both audible, so the sum means something
    EXPECT_GT(acRms(b.left), 0.02);
}

// The noise generator's bits computed from the rule, one bit per element: new bit 17 =
// bit 0 ^ bit 1 ^ bit 11 ^ bit 12 ^ bit 17, then everything moves down one.
std::vector<int> referenceNoiseBits(size_t count) {
    std::vector<int> reg(18, 0);
    reg[0] = 1; // seed 1
    std::vector<int> bits;
    for (size_t i = 0; i < count; ++i) {
        bits.push_back(reg[0]);
        int fb = reg[0] ^ reg[1] ^ reg[11] ^ reg[12] ^ reg[17];
        reg.erase(reg.begin());
        reg.push_back(fb);
    }
    return bits;
}

// Each output sample must be the exact average of the chip's output over its span: here
// computed clock by clock from `level` (0-31 at a clock), weighting the clocks cut by the
// sample's edges.
template <typename Level>
void expectExactAverages(const std::vector<double>& samples, uint64_t rate, Level level) {
    const uint64_t chip = kChipClock;
    for (uint64_t n = 0; n < samples.size(); ++n) {
        // Sample n covers [n*chip, (n+1)*chip) and clock t covers [t*rate, (t+1)*rate).
        const uint64_t begin = n * chip, end = begin + chip;
        int64_t sum = 0;
        for (uint64_t t = begin / rate; t * rate < end; ++t) {
            uint64_t from = std::max(begin, t * rate), to = std::min(end, (t + 1) * rate);
            sum += (int64_t{level(t)} - 16) * static_cast<int64_t>(to - from);
        }
        double expected = static_cast<double>(sum) / static_cast<double>(chip) / 96.0;
        ASSERT_NEAR(samples[n], expected, 1e-6) << "sample " << n;
    }
}

TEST(Psg, WaveSamplesAreTheExactAverageOfTheChipOutput) {
    struct Case {
        uint32_t period, rate;
    };
    const Wave w = scrambled();
    for (Case c : {Case{1, 44100}, Case{2, 44100}, Case{3, 48000}, Case{7, 22050}, Case{81, 44100},
                   Case{82, 44100}, Case{428, 44100}, Case{0, 8000}, Case{4095, 96000}}) {
        SCOPED_TRACE(::testing::Message() << c.period << " at " << c.rate);
        Psg psg(c.rate);
        loadWave(psg, 0, w);
        start(psg, 0, c.period);
        Stereo s = renderFor(psg, 0.1);
        ASSERT_EQ(s.left.size(), clockAt(0.1) * c.rate / kChipClock);
        const uint64_t p = c.period == 0 ? 4096 : c.period;
        expectExactAverages(s.left, c.rate, [&](uint64_t t) { return w[(t / p) % 32]; });
    }
}

TEST(Psg, NoiseSamplesAreTheExactAverageOfTheChipOutput) {
    struct Case {
        uint8_t nf;
        uint64_t stepClocks;
        uint32_t rate;
    };
    const std::vector<int> bits = referenceNoiseBits(20000);
    for (Case c :
         {Case{31, 64, 44100}, Case{30, 64, 22050}, Case{28, 192, 44100}, Case{0, 1984, 8000}}) {
        SCOPED_TRACE(::testing::Message() << int{c.nf} << " at " << c.rate);
        Psg psg(c.rate);
        loadWave(psg, 5, square());
        start(psg, 5, 428);
        psg.write(7, static_cast<uint8_t>(0x80 | c.nf));
        Stereo s = renderFor(psg, 0.2);
        ASSERT_LT(clockAt(0.2) / c.stepClocks, bits.size());
        expectExactAverages(s.left, c.rate,
                            [&](uint64_t t) { return bits[t / c.stepClocks] != 0 ? 31 : 0; });
    }
}

TEST(Psg, NoteFarAboveTheSampleRateDoesNotAlias) {
    // Period 1 is a 112 kHz square. Averaged over each 44.1 kHz sample only about 12% of its
    // swing survives; point sampling would keep all of it as loud aliased tones.
    auto render = [](uint32_t period) {
        Psg psg(44100);
        loadWave(psg, 0, square());
        start(psg, 0, period);
        return renderFor(psg, 1.0).left;
    };
    std::vector<double> high = render(1), audible = render(428);
    EXPECT_NEAR(mean(high), -0.5 / 96, 1e-4); // the wave's average: (16*15 - 16*16) / 32
    EXPECT_LT(acRms(high), 0.2 * acRms(audible));
}

TEST(Psg, RenderingInPiecesGivesTheSameSamples) {
    // A little song: writes at chosen clocks; rendered once up to each write, and again in
    // many small steps of odd lengths in between.
    struct Event {
        uint64_t clock;
        uint8_t reg, value;
    };
    const std::vector<Event> events = {
        {0, 0, 0},         {0, 2, 0xAC},      {0, 3, 0x01},      {0, 5, 0xFF},      {0, 1, 0xFF},
        {0, 4, 0x9F},      {0, 0, 4},         {0, 4, 0x9C},      {0, 5, 0xDF},      {0, 7, 0x9A},
        {150001, 0, 0},    {150001, 2, 0x11}, {150001, 3, 0x00}, {300007, 4, 0x98}, {300007, 0, 4},
        {300007, 7, 0x9F}, {450011, 0, 0},    {450011, 3, 0x0F}, {610003, 4, 0x00}, {700000, 0, 4},
        {700000, 7, 0x00}, {800000, 4, 0x90},
    };
    const uint64_t endClock = 1000003;
    auto render = [&](bool pieces) {
        Psg psg(44100);
        loadWave(psg, 0, scrambled());
        loadWave(psg, 4, saw());
        std::vector<float> out;
        uint32_t x = 99;
        auto advance = [&](uint64_t to) {
            while (pieces && psg.clock() < to) {
                x = x * 1664525 + 1013904223;
                psg.renderUntil(std::min<uint64_t>(to, psg.clock() + 1 + (x >> 20)), out);
            }
            psg.renderUntil(to, out);
        };
        for (const Event& e : events) {
            advance(e.clock);
            psg.write(e.reg, e.value);
        }
        advance(endClock);
        return out;
    };
    std::vector<float> once = render(false), pieces = render(true);
    ASSERT_EQ(once.size(), 2 * (endClock * 44100 / kChipClock));
    ASSERT_EQ(pieces.size(), once.size());
    for (size_t i = 0; i < once.size(); ++i)
        ASSERT_NEAR(pieces[i], once[i], 1e-6) << "at " << i;
}

TEST(Psg, LoadedWaveIsTheOneHeard) {
    // Period 4000: each wave sample lasts about 49 output samples; read the middle of each.
    const uint32_t rate = 44100, period = 4000;
    for (const Wave& w : {square(), saw(), scrambled()}) {
        Psg psg(rate);
        loadWave(psg, 1, constant(9));
        psg.write(6, 5); // a few samples of another wave, then a fresh load from index 0
        psg.write(6, 6);
        loadWave(psg, 1, w);
        start(psg, 1, period);
        Stereo s = renderFor(psg, 70.0 * period / kChipClock);
        for (uint64_t k = 0; k < 64; ++k)
            ASSERT_EQ(levelAt(s, rate, k * period + period / 2), w[k % 32]) << "step " << k;
    }
}

TEST(Psg, WaveDataWhileOnIsDirectOutputOnly) {
    const uint32_t rate = 44100, period = 4000;
    Psg psg(rate);
    loadWave(psg, 0, saw());
    start(psg, 0, period);
    for (int i = 0; i < 32; ++i)
        psg.write(6, 7); // ignored by the wave: the channel is on
    Stereo s = renderFor(psg, 33.0 * period / kChipClock);
    for (uint64_t k = 0; k < 32; ++k)
        ASSERT_EQ(levelAt(s, rate, k * period + period / 2), k) << "step " << k;

    // Direct output plays the last value written, and follows new writes at once.
    psg.write(4, 0xDF);
    s = renderFor(psg, 0.01); // from the next whole sample on
    for (size_t i = 1; i < s.left.size(); ++i)
        ASSERT_NEAR(s.left[i], (7 - 16) / 96.0, 1e-7);
    psg.write(6, 25);
    s = renderFor(psg, 0.01);
    for (size_t i = 1; i < s.left.size(); ++i)
        ASSERT_NEAR(s.left[i], (25 - 16) / 96.0, 1e-7);

    // Back to the wave: still the saw, none of the written values stored in it.
    psg.write(4, 0x9F);
    std::vector<std::pair<int, int>> runs = levelRuns(renderFor(psg, 1.0).left);
    ASSERT_GT(runs.size(), 32u);
    for (size_t k = 1; k < runs.size(); ++k)
        ASSERT_EQ(runs[k].first, (runs[k - 1].first + 1) % 32) << "run " << k;
}

TEST(Psg, NewPeriodContinuesTheWaveWhereItWas) {
    // Halfway through saw sample 10 the period halves: the wave goes on 10, 11, 12, ...
    // with new samples half as long, instead of starting over.
    const uint32_t rate = 44100;
    Psg psg(rate);
    loadWave(psg, 0, saw());
    start(psg, 0, 4000);
    std::vector<float> out;
    psg.renderUntil(10 * 4000 + 2000, out);
    out.clear();
    setPeriod(psg, 0, 2000);
    psg.renderUntil(psg.clock() + 40 * 2000, out);
    Stereo s = split(out);

    std::vector<std::pair<int, int>> runs = levelRuns(s.left);
    ASSERT_GT(runs.size(), 30u);
    // Sample 10 goes on (or has just ended), then the next ones in order.
    ASSERT_TRUE(runs[0].first == 10 || runs[0].first == 11) << runs[0].first;
    const double stepSamples = 2000.0 * rate / kChipClock;
    for (size_t k = 1; k + 1 < runs.size(); ++k) {
        EXPECT_EQ(runs[k].first, (runs[0].first + static_cast<int>(k)) % 32);
        EXPECT_NEAR(runs[k].second, stepSamples, 2.0);
    }
}

TEST(Psg, NoiseFollowsTheShiftRegisterRule) {
    // One output sample per chip clock; at noise frequency 31 a step lasts 64 clocks.
    Psg psg(kChipClock);
    loadWave(psg, 5, square());
    start(psg, 5, 428);
    psg.write(7, 0x9F);
    const size_t steps = 3000;
    std::vector<float> out;
    psg.renderUntil(steps * 64, out);
    Stereo s = split(out);
    std::vector<int> expected = referenceNoiseBits(steps);
    for (size_t k = 0; k < steps; ++k) {
        double v = s.left[k * 64 + 32];
        ASSERT_NEAR(v, expected[k] != 0 ? 15 / 96.0 : -16 / 96.0, 1e-6) << "step " << k;
    }
}

TEST(Psg, NoiseStepLengthFollowsTheNoiseFrequency) {
    struct Case {
        uint8_t nf;
        size_t clocks;
    };
    for (Case c : {Case{0, 1984}, Case{15, 1024}, Case{28, 192}, Case{30, 64}, Case{31, 64}}) {
        SCOPED_TRACE(int{c.nf});
        Psg psg(kChipClock);
        loadWave(psg, 4, square());
        start(psg, 4, 428);
        psg.write(7, static_cast<uint8_t>(0x80 | c.nf));
        std::vector<float> out;
        psg.renderUntil(400 * c.clocks, out);
        Stereo s = split(out);
        size_t last = 0, shortest = SIZE_MAX;
        for (size_t i = 1; i < s.left.size(); ++i) {
            if (s.left[i] == s.left[i - 1]) continue;
            ASSERT_EQ(i % c.clocks, 0u) << "change at clock " << i;
            shortest = std::min(shortest, i - last);
            last = i;
        }
        EXPECT_EQ(shortest, c.clocks);
    }
}

TEST(Psg, FasterNoiseEndsALongerStepAtOnce) {
    // 1000 clocks into a 1984-clock step the frequency goes to 31: steps of 64 clocks from
    // that moment on, not from the old step's start.
    Psg psg(kChipClock);
    loadWave(psg, 4, square());
    start(psg, 4, 428);
    psg.write(7, 0x80);
    const uint64_t change = 3 * 1984 + 1000;
    std::vector<float> out;
    psg.renderUntil(change, out);
    psg.write(7, 0x9F);
    psg.renderUntil(change + 400 * 64, out);
    Stereo s = split(out);
    ASSERT_EQ(s.left.size(), change + 400 * 64);
    size_t changes = 0;
    for (size_t i = change + 1; i < s.left.size(); ++i) {
        if (s.left[i] == s.left[i - 1]) continue;
        ASSERT_EQ((i - change) % 64, 0u) << "change at clock " << i;
        ++changes;
    }
    EXPECT_GT(changes, 100u);
}

TEST(Psg, OnlyChannelsFourAndFiveHaveNoise) {
    for (int ch = 0; ch < kChipChannels; ++ch) {
        SCOPED_TRACE(ch);
        Psg psg(44100);
        loadWave(psg, ch, constant(31));
        start(psg, ch, 428);
        psg.write(7, 0x9F);
        Stereo s = renderFor(psg, 0.05);
        bool steady = true;
        for (double v : s.left)
            steady = steady && std::abs(v - 15 / 96.0) < 1e-7;
        EXPECT_EQ(steady, ch < 4);
    }
}

void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        std::complex<double> w = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> x = 1;
            for (size_t k = 0; k < len / 2; ++k, x *= w) {
                std::complex<double> u = a[i + k], v = a[i + k + len / 2] * x;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

TEST(Psg, NoisePowerIsEvenAcrossOctaves) {
    // Power per Hz in octave bands, averaged over many 4096-sample blocks.
    struct Case {
        uint8_t nf;
        std::vector<std::pair<double, double>> bands;
    };
    const Case cases[] = {{31, {{250, 500}, {1000, 2000}, {4000, 8000}}},
                          {28, {{250, 500}, {1000, 2000}}}};
    const size_t block = 4096, blocks = 64;
    const double rate = 44100;
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.nf});
        Psg psg(44100);
        loadWave(psg, 4, square());
        start(psg, 4, 428);
        psg.write(7, static_cast<uint8_t>(0x80 | c.nf));
        Stereo s = renderFor(psg, static_cast<double>(block * blocks) / rate + 0.01);
        std::vector<double> power(block / 2, 0.0);
        for (size_t b = 0; b < blocks; ++b) {
            std::vector<std::complex<double>> a(s.left.begin() + b * block,
                                                s.left.begin() + (b + 1) * block);
            fft(a);
            for (size_t k = 0; k < block / 2; ++k)
                power[k] += std::norm(a[k]);
        }
        std::vector<double> bandDb;
        for (auto [lo, hi] : c.bands) {
            double sum = 0;
            int bins = 0;
            for (size_t k = 0; k < block / 2; ++k) {
                double f = static_cast<double>(k) * rate / block;
                if (f >= lo && f < hi) {
                    sum += power[k];
                    ++bins;
                }
            }
            bandDb.push_back(10 * std::log10(sum / bins));
        }
        for (double db : bandDb)
            EXPECT_NEAR(db, bandDb[0], 1.5);
    }
}

} // namespace
} // namespace plinkfold::play
