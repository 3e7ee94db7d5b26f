// The chip model measured from its output: pitch, levels, the band limit, the output stage,
// noise and the register protocol, with registers written the way the sound driver writes
// them. Levels of the emulator quoted below are its measured output for the same writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <utility>
#include <vector>

#include "play/psg.h"
#include "play/psg_filter.h"

namespace plinkfold::play {

// A step as a failed comparison shows it.
void PrintTo(const Step& s, std::ostream* os) {
    *os << "{first " << s.first << ", row " << s.row << ", d " << s.d << ", b " << s.b << "}";
}

namespace {

using Wave = std::array<uint8_t, 32>;

Wave Square() {
    Wave w{};
    for (int i = 0; i < 16; ++i)
        w[i] = 31;
    return w;
}

Wave Saw() {
    Wave w{};
    for (int i = 0; i < 32; ++i)
        w[i] = static_cast<uint8_t>(i);
    return w;
}

Wave Constant(uint8_t v) {
    Wave w{};
    w.fill(v);
    return w;
}

Wave Scrambled() {
    Wave w{};
    uint32_t x = 12345;
    for (uint8_t& s : w) {
        x = x * 1103515245 + 12345;
        s = static_cast<uint8_t>((x >> 16) & 31);
    }
    return w;
}

// Loads a wave as the driver does: reset the write index, channel off, 32 samples.
void LoadWave(Psg& psg, int channel, const Wave& w) {
    psg.Write(0, static_cast<uint8_t>(channel));
    psg.Write(4, 0x40);
    psg.Write(4, 0x00);
    for (uint8_t s : w)
        psg.Write(6, s);
}

void SetPeriod(Psg& psg, int channel, uint32_t period) {
    psg.Write(0, static_cast<uint8_t>(channel));
    psg.Write(2, static_cast<uint8_t>(period & 0xFF));
    psg.Write(3, static_cast<uint8_t>(period >> 8));
}

// Sets period and balances, then turns the channel on at `volume`.
void Start(Psg& psg, int channel, uint32_t period, int volume = 31, uint8_t balance = 0xFF,
           uint8_t mainBalance = 0xFF) {
    SetPeriod(psg, channel, period);
    psg.Write(5, balance);
    psg.Write(1, mainBalance);
    psg.Write(4, static_cast<uint8_t>(0x80 | volume));
}

uint64_t ClockAt(double seconds) {
    return static_cast<uint64_t>(std::llround(seconds * kChipClock));
}

struct Stereo {
    std::vector<double> left, right;
};

Stereo Split(const std::vector<float>& frames) {
    Stereo s;
    for (size_t i = 0; i + 1 < frames.size(); i += 2) {
        s.left.push_back(frames[i]);
        s.right.push_back(frames[i + 1]);
    }
    return s;
}

Stereo RenderFor(Psg& psg, double seconds) {
    std::vector<float> out;
    psg.RenderUntil(psg.Clock() + ClockAt(seconds), out);
    return Split(out);
}

// The samples from `from` to `to` seconds.
std::vector<double> Window(const std::vector<double>& x, double rate, double from, double to) {
    const auto a = static_cast<size_t>(from * rate), b = static_cast<size_t>(to * rate);
    return {x.begin() + static_cast<ptrdiff_t>(std::min(a, x.size())),
            x.begin() + static_cast<ptrdiff_t>(std::min(b, x.size()))};
}

double Mean(const std::vector<double>& x) {
    double sum = 0;
    for (double v : x)
        sum += v;
    return sum / static_cast<double>(x.size());
}

double AcRms(const std::vector<double>& x) {
    double m = Mean(x), sum = 0;
    for (double v : x)
        sum += (v - m) * (v - m);
    return std::sqrt(sum / static_cast<double>(x.size()));
}

double Peak(const std::vector<double>& x) {
    double p = 0;
    for (double v : x)
        p = std::max(p, std::abs(v));
    return p;
}

double DB(double ratio) {
    return 20 * std::log10(ratio);
}

// Rising crossings of the mean, located by linear interpolation, counted over the signal.
double MeasureFrequency(const std::vector<double>& x, double rate) {
    double m = Mean(x);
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

// A held level's decay from one sample to the next after the output stage: a channel at a
// constant level, once the low-pass has settled.
double MeasuredPole(uint32_t rate) {
    Psg psg(rate);
    LoadWave(psg, 0, Constant(31));
    Start(psg, 0, 100);
    std::vector<double> x = RenderFor(psg, 4000.0 / rate).left;
    const size_t a = 2 * kStepLength, b = x.size() - 1;
    return std::pow(x[b] / x[a], 1.0 / static_cast<double>(b - a));
}

// The chip's levels (0-31) of a channel at volume 31 with balances $F, from a render that
// started with the Psg: the output stage's high-pass undone with its measured pole, divided by
// the level step and put back around the middle of the range. Element n is the chip at
// sample n - kStepDelay, the low-pass's delay.
std::vector<double> ChipLevels(const std::vector<double>& y, uint32_t rate) {
    const double pole = MeasuredPole(rate);
    std::vector<double> levels;
    double x = 0, previous = 0;
    for (double v : y) {
        x += v / pole - previous;
        previous = v;
        levels.push_back(x / kLevelStep + 15.5);
    }
    return levels;
}

// The level heard at `clock`.
double LevelAt(const std::vector<double>& levels, uint32_t rate, uint64_t clock) {
    return levels.at(static_cast<size_t>(clock * rate / kChipClock) + kStepDelay);
}

// Times (in samples) at which the levels cross `middle`, interpolated.
std::vector<double> Crossings(const std::vector<double>& x, double middle) {
    std::vector<double> t;
    for (size_t i = 1; i < x.size(); ++i) {
        double a = x[i - 1] - middle, b = x[i] - middle;
        if ((a < 0) != (b < 0)) t.push_back(static_cast<double>(i - 1) + a / (a - b));
    }
    return t;
}

// 4-term Blackman-Harris window: side lobes below -92 dB.
std::vector<double> BlackmanHarris(size_t n) {
    std::vector<double> w(n);
    for (size_t i = 0; i < n; ++i) {
        double a = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
        w[i] =
            0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a);
    }
    return w;
}

// Amplitude of the component at `hz` in x, by a windowed DFT at exactly that frequency.
double AmplitudeAt(const std::vector<double>& x, const std::vector<double>& w, double hz,
                   double rate) {
    std::complex<double> sum = 0, turn = std::polar(1.0, -2 * std::numbers::pi * hz / rate), e = 1;
    double weight = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        sum += w[i] * x[i] * e;
        weight += w[i];
        if (i % 1024 == 1023) // keep the rotating factor on the unit circle
            e = std::polar(1.0, -2 * std::numbers::pi * hz / rate * static_cast<double>(i + 1));
        else
            e *= turn;
    }
    return 2 * std::abs(sum) / weight;
}

void Fft(std::vector<std::complex<double>>& a) {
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

TEST(Psg, SquareWavePitchFollowsThePeriod) {
    const uint32_t rate = 44100;
    double previous = 0;
    for (uint32_t period : {1712u, 856u, 428u, 214u, 107u}) {
        SCOPED_TRACE(period);
        Psg psg(rate);
        LoadWave(psg, 0, Square());
        Start(psg, 0, period);
        double f = MeasureFrequency(Window(RenderFor(psg, 4.0).left, rate, 0.1, 4.0), rate);
        EXPECT_NEAR(f, 3579545.0 / (32.0 * period), 0.5);
        if (previous > 0) {
            EXPECT_NEAR(f / previous, 2.0, 0.02);
        }
        previous = f;
    }
}

TEST(Psg, MiddleCIsAt261Hz) {
    Psg psg(48000);
    LoadWave(psg, 3, Square());
    Start(psg, 3, 0x1AC);
    EXPECT_NEAR(MeasureFrequency(Window(RenderFor(psg, 4.0).right, 48000, 0.1, 4.0), 48000), 261.35,
                0.5);
}

TEST(Psg, OneChannelAtVolume31IsAsLoudAsOnTheEmulator) {
    // A square wave of levels 0 and 31 on A1..A7, RMS from 0.15 s to 1.35 s of each note,
    // against the emulator's: the high-pass takes some of A1, the band limit some of A7.
    struct Case {
        uint32_t period;
        double emulatorDb;
    };
    for (Case c : {Case{2034, -19.57}, Case{1017, -19.32}, Case{508, -19.26}, Case{254, -19.27},
                   Case{127, -19.32}, Case{64, -19.41}, Case{32, -19.64}}) {
        SCOPED_TRACE(c.period);
        Psg psg(44100);
        LoadWave(psg, 0, Square());
        Start(psg, 0, c.period);
        Stereo s = RenderFor(psg, 1.5);
        EXPECT_NEAR(DB(AcRms(Window(s.left, 44100, 0.15, 1.35))), c.emulatorDb, 0.2);
        EXPECT_EQ(s.left, s.right);
    }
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
        LoadWave(psg, 1, Square());
        Start(psg, 1, 300, volume, balance, mainBalance);
        return RenderFor(psg, 1.0);
    };
    Stereo ref = measure(31, 0xFF, 0xFF);
    double refRms = AcRms(ref.left);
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
                EXPECT_NEAR(DB(AcRms(*side) / refRms), db, 0.05);
            }
        }
    }
}

TEST(Psg, ChannelThatIsOffIsSilent) {
    Psg psg(44100);
    LoadWave(psg, 2, Square());
    Start(psg, 2, 428);
    psg.Write(4, 0x1F); // volume 31, not on
    Stereo s = RenderFor(psg, 0.5);
    ASSERT_FALSE(s.left.empty());
    for (size_t i = 0; i < s.left.size(); ++i) {
        ASSERT_EQ(s.left[i], 0.0);
        ASSERT_EQ(s.right[i], 0.0);
    }
}

TEST(Psg, ChannelsAddAndSixAtVolume31StayBelowFullScale) {
    // Six channels at full volume in phase: squares from A3 up, and the largest step there is,
    // all six from the middle to level 31 at once (6 * 15.5 level steps). (On lower notes the
    // high-pass's overshoot takes six in phase past full scale, as on the emulator, whose A1
    // peaks at 0.20 on one channel.)
    struct Case {
        Wave wave;
        uint32_t period;
    };
    for (Case c :
         {Case{Square(), 508}, Case{Square(), 254}, Case{Square(), 32}, Case{Constant(31), 100}}) {
        SCOPED_TRACE(c.period);
        Psg psg(44100);
        for (int ch = 0; ch < kChipChannels; ++ch) {
            LoadWave(psg, ch, c.wave);
            SetPeriod(psg, ch, c.period);
            psg.Write(5, 0xFF);
        }
        psg.Write(1, 0xFF);
        for (int ch = 0; ch < kChipChannels; ++ch) {
            psg.Write(0, static_cast<uint8_t>(ch));
            psg.Write(4, 0x9F);
        }
        double p = Peak(RenderFor(psg, 1.0).left);
        EXPECT_LT(p, 1.0);
        EXPECT_GT(p, 6 * 15.5 * kLevelStep);
    }

    // Two channels together are the sum of each alone.
    auto render = [](bool first, bool second) {
        Psg psg(44100);
        LoadWave(psg, 0, Square());
        LoadWave(psg, 5, Saw());
        if (first) Start(psg, 0, 428);
        if (second) Start(psg, 5, 301, 29, 0xEA);
        return RenderFor(psg, 0.3);
    };
    Stereo a = render(true, false), b = render(false, true), both = render(true, true);
    ASSERT_EQ(both.left.size(), a.left.size());
    for (size_t i = 0; i < both.left.size(); ++i) {
        ASSERT_NEAR(both.left[i], a.left[i] + b.left[i], 1e-6);
        ASSERT_NEAR(both.right[i], a.right[i] + b.right[i], 1e-6);
    }
    EXPECT_GT(AcRms(a.left), 0.05); // both audible, so the sum means something
    EXPECT_GT(AcRms(b.left), 0.02);
}

TEST(Psg, HeldNotesHaveNoDc) {
    // Mean over a second of a held note, after half a second: whatever the wave's own average.
    struct Case {
        Wave wave;
        uint32_t period;
    };
    for (Case c : {Case{Square(), 2034}, Case{Square(), 254}, Case{Scrambled(), 1017},
                   Case{Saw(), 127}, Case{Constant(31), 254}}) {
        SCOPED_TRACE(c.period);
        Psg psg(44100);
        LoadWave(psg, 0, c.wave);
        Start(psg, 0, c.period);
        Stereo s = RenderFor(psg, 1.5);
        EXPECT_LT(std::abs(Mean(Window(s.left, 44100, 0.5, 1.5))), 0.001);
        EXPECT_LT(std::abs(Mean(Window(s.right, 44100, 0.5, 1.5))), 0.001);
    }
}

TEST(Psg, OutputStageIsAFirstOrderHighPassAt21Hz) {
    // A level held from the start decays exponentially after the output stage, with the
    // emulator's time constant (7.53 ms, a corner of 21.1 Hz) whatever the sample rate.
    for (uint32_t rate : {22050u, 44100u, 48000u, 96000u}) {
        SCOPED_TRACE(rate);
        Psg psg(rate);
        LoadWave(psg, 0, Constant(31));
        Start(psg, 0, 100);
        std::vector<double> x = RenderFor(psg, 0.05).left;
        // Least squares of log(level) against time, 2 ms to 40 ms.
        std::vector<std::pair<double, double>> points;
        for (size_t i = static_cast<size_t>(0.002 * rate); i < static_cast<size_t>(0.04 * rate);
             ++i)
            points.push_back({static_cast<double>(i) / rate, std::log(x[i])});
        double mt = 0, my = 0;
        for (auto [t, y] : points) {
            mt += t;
            my += y;
        }
        mt /= static_cast<double>(points.size());
        my /= static_cast<double>(points.size());
        double sty = 0, stt = 0;
        for (auto [t, y] : points) {
            sty += (t - mt) * (y - my);
            stt += (t - mt) * (t - mt);
        }
        const double slope = sty / stt, tau = -1 / slope;
        EXPECT_NEAR(tau * 1000, 7.53, 0.05);
        EXPECT_NEAR(1 / (2 * std::numbers::pi * tau), 21.1, 0.15);
        for (auto [t, y] : points) // a single exponential: first order
            ASSERT_NEAR(y, my + slope * (t - mt), 1e-4) << t;
    }
}

TEST(Psg, SquareWavesHaveNoAliases) {
    // Every component of the spectrum that is not a harmonic of the note, against the
    // fundamental: A1..A7 and three notes above, at two rates. Blackman-Harris window of
    // 65536 samples after 0.2 s; components within 8 bins of a harmonic belong to it.
    struct Case {
        uint32_t period, rate;
    };
    const size_t n = 65536;
    const std::vector<double> w = BlackmanHarris(n);
    for (Case c :
         {Case{2034, 44100}, Case{1017, 44100}, Case{508, 44100}, Case{254, 44100},
          Case{127, 44100}, Case{64, 44100}, Case{32, 44100}, Case{16, 44100}, Case{12, 44100},
          Case{8, 44100}, Case{254, 48000}, Case{32, 48000}, Case{12, 48000}}) {
        SCOPED_TRACE(::testing::Message() << c.period << " at " << c.rate);
        Psg psg(c.rate);
        LoadWave(psg, 0, Square());
        Start(psg, 0, c.period);
        const double rate = c.rate;
        std::vector<double> x = RenderFor(psg, 0.2 + static_cast<double>(n) / rate).left;
        std::vector<std::complex<double>> a(n);
        const size_t skip = static_cast<size_t>(0.2 * rate);
        for (size_t i = 0; i < n; ++i)
            a[i] = w[i] * x[skip + i];
        Fft(a);
        const double f0 = kChipClock / (32.0 * c.period), bin = rate / static_cast<double>(n);
        double fundamental = 0, worst = 0, worstHz = 0;
        for (size_t k = static_cast<size_t>(30 / bin); k < n / 2; ++k) {
            const double f = static_cast<double>(k) * bin, p = std::norm(a[k]);
            const double harmonic = std::round(f / f0);
            if (harmonic >= 1 && std::abs(f - harmonic * f0) <= 8 * bin) {
                if (harmonic == 1) fundamental = std::max(fundamental, p);
            } else if (p > worst) {
                worst = p;
                worstHz = f;
            }
        }
        ASSERT_GT(fundamental, 0);
        EXPECT_LT(10 * std::log10(worst / fundamental), -80) << "at " << worstHz << " Hz";
    }
}

TEST(Psg, HarmonicsBelowTheCutOffKeepTheirLevel) {
    // The chip holds each of the 32 wave samples for a period, so harmonic k of the note has
    // |DFT_k(wave)| * sinc(k / 32); the output keeps every one up to 0.39 of the sample rate.
    struct Case {
        uint32_t period, rate;
    };
    const Wave wave = Scrambled();
    auto expected = [&](int k) {
        std::complex<double> sum = 0;
        for (int j = 0; j < 32; ++j)
            sum +=
                static_cast<double>(wave[j]) * std::polar(1.0, -2 * std::numbers::pi * j * k / 32);
        const double x = std::numbers::pi * k / 32;
        return std::abs(sum * std::sin(x) / x);
    };
    const size_t n = 32768;
    const std::vector<double> w = BlackmanHarris(n);
    for (Case c : {Case{254, 44100}, Case{254, 48000}, Case{254, 22050}, Case{64, 44100}}) {
        SCOPED_TRACE(::testing::Message() << c.period << " at " << c.rate);
        Psg psg(c.rate);
        LoadWave(psg, 0, wave);
        Start(psg, 0, c.period);
        const double rate = c.rate;
        std::vector<double> x = Window(RenderFor(psg, 0.31 + static_cast<double>(n) / rate).left,
                                       rate, 0.3, 0.31 + static_cast<double>(n) / rate);
        ASSERT_GE(x.size(), n);
        const double f0 = kChipClock / (32.0 * c.period);
        const double fundamental = AmplitudeAt(x, w, f0, rate);
        int checked = 0;
        for (int k = 2; k * f0 < 0.39 * rate; ++k) {
            const double want = expected(k) / expected(1);
            const double got = AmplitudeAt(x, w, k * f0, rate) / fundamental;
            EXPECT_NEAR(got, want, std::max(0.006 * want, 1e-4)) << "harmonic " << k;
            ++checked;
        }
        EXPECT_GT(checked, 3);
    }
}

TEST(Psg, NotesAboveHalfTheSampleRateAreSilent) {
    // Period 1 is a 112 kHz square: every harmonic lies above half the sample rate, so all
    // that is left after the low-pass is the wave's average, which the output stage removes.
    struct Case {
        uint32_t period, rate;
    };
    for (Case c :
         {Case{1, 44100}, Case{2, 44100}, Case{5, 44100}, Case{3, 22050}, Case{20, 8000}}) {
        SCOPED_TRACE(::testing::Message() << c.period << " at " << c.rate);
        auto render = [&](uint32_t period) {
            Psg psg(c.rate);
            LoadWave(psg, 0, Square());
            Start(psg, 0, period);
            return Window(RenderFor(psg, 1.0).left, c.rate, 0.2, 1.0);
        };
        EXPECT_LT(AcRms(render(c.period)), 1e-4 * AcRms(render(4000)));
    }
}

TEST(Psg, RenderingInPiecesGivesTheSameSamples) {
    // A little song: writes at chosen clocks; rendered once up to each write, and again in
    // many small steps of odd lengths in between.
    struct Event {
        uint64_t clock;
        uint8_t reg, value;
    };
    const std::vector<Event> events = {
        {0, 0, 0},         {0, 2, 0xAC},      {0, 3, 0x01},      {0, 5, 0xFF},
        {0, 1, 0xFF},      {0, 4, 0x9F},      {0, 0, 4},         {0, 4, 0x9C},
        {0, 5, 0xDF},      {0, 7, 0x9A},      {150001, 0, 0},    {150001, 2, 0x11},
        {150001, 3, 0x00}, {300007, 4, 0x98}, {300007, 0, 4},    {300007, 7, 0x9F},
        {450011, 0, 0},    {450011, 3, 0x0F}, {500000, 2, 0x03}, {500000, 3, 0},
        {520000, 2, 0x40}, {610003, 4, 0x00}, {700000, 0, 4},    {700000, 7, 0x00},
        {800000, 4, 0x90}, {850000, 4, 0xDF}, {850000, 6, 0x07}, {900000, 6, 0x1A},
        {950000, 1, 0xC8},
    };
    const uint64_t endClock = 1000003;
    auto render = [&](bool pieces) {
        Psg psg(44100);
        LoadWave(psg, 0, Scrambled());
        LoadWave(psg, 4, Saw());
        std::vector<float> out;
        uint32_t x = 99;
        auto advance = [&](uint64_t to) {
            while (pieces && psg.Clock() < to) {
                x = x * 1664525 + 1013904223;
                psg.RenderUntil(std::min<uint64_t>(to, psg.Clock() + 1 + (x >> 20)), out);
            }
            psg.RenderUntil(to, out);
        };
        for (const Event& e : events) {
            advance(e.clock);
            psg.Write(e.reg, e.value);
        }
        advance(endClock);
        return out;
    };
    std::vector<float> once = render(false), pieces = render(true);
    ASSERT_EQ(once.size(), 2 * (endClock * 44100 / kChipClock));
    ASSERT_EQ(pieces.size(), once.size());
    for (size_t i = 0; i < once.size(); ++i)
        ASSERT_EQ(pieces[i], once[i]) << "at " << i;
}

TEST(Psg, LoadedWaveIsTheOneHeard) {
    // Period 4000: each wave sample lasts about 49 output samples; read the middle of each.
    const uint32_t rate = 44100, period = 4000;
    for (const Wave& w : {Square(), Saw(), Scrambled()}) {
        Psg psg(rate);
        LoadWave(psg, 1, Constant(9));
        psg.Write(6, 5); // a few samples of another wave, then a fresh load from index 0
        psg.Write(6, 6);
        LoadWave(psg, 1, w);
        Start(psg, 1, period);
        std::vector<double> levels =
            ChipLevels(RenderFor(psg, 70.0 * period / kChipClock).left, rate);
        for (uint64_t k = 0; k < 64; ++k)
            ASSERT_NEAR(LevelAt(levels, rate, k * period + period / 2), w[k % 32], 0.1)
                << "step " << k;
    }
}

TEST(Psg, WaveDataWhileOnIsDirectOutputOnly) {
    const uint32_t rate = 44100, period = 4000;
    Psg psg(rate);
    LoadWave(psg, 0, Saw());
    Start(psg, 0, period);
    std::vector<float> out;
    for (int i = 0; i < 32; ++i)
        psg.Write(6, 7); // ignored by the wave: the channel is on
    const uint64_t ddaOn = 33 * period, ddaWrite = ddaOn + ClockAt(0.01),
                   waveBack = ddaWrite + ClockAt(0.01);
    psg.RenderUntil(ddaOn, out);
    // Direct output plays the last value written, and follows new writes at once.
    psg.Write(4, 0xDF);
    psg.RenderUntil(ddaWrite, out);
    psg.Write(6, 25);
    psg.RenderUntil(waveBack, out);
    // Back to the wave: still the saw, none of the written values stored in it.
    psg.Write(4, 0x9F);
    const uint64_t back = psg.Clock(); // wave position held: where it was when DDA went on
    psg.RenderUntil(back + 40 * period, out);
    std::vector<double> levels = ChipLevels(Split(out).left, rate);

    for (uint64_t k = 0; k < 32; ++k)
        ASSERT_NEAR(LevelAt(levels, rate, k * period + period / 2), static_cast<double>(k), 0.1)
            << "step " << k;
    const uint64_t settle = kChipClock / rate * kStepDelay; // the low-pass's reach
    for (uint64_t t = ddaOn + settle; t + settle < ddaWrite; t += 500)
        ASSERT_NEAR(LevelAt(levels, rate, t), 7, 0.01) << "clock " << t;
    for (uint64_t t = ddaWrite + settle; t + settle < waveBack; t += 500)
        ASSERT_NEAR(LevelAt(levels, rate, t), 25, 0.01) << "clock " << t;
    // The saw goes on from sample 1 (33 samples in), where it was when direct output began.
    for (uint64_t k = 0; k < 32; ++k)
        ASSERT_NEAR(LevelAt(levels, rate, back + k * period + period / 2),
                    static_cast<double>((k + 1) % 32), 0.1)
            << "step " << k;
}

TEST(Psg, NewPeriodContinuesTheWaveWhereItWas) {
    // Halfway through saw sample 10 the period halves: the wave goes on 10, 11, 12, ... with
    // the rest of sample 10 and new samples half as long, instead of starting over.
    const uint32_t rate = 44100;
    Psg psg(rate);
    LoadWave(psg, 0, Saw());
    Start(psg, 0, 4000);
    std::vector<float> out;
    const uint64_t change = 10 * 4000 + 2000;
    psg.RenderUntil(change, out);
    SetPeriod(psg, 0, 2000);
    psg.RenderUntil(change + 40 * 2000, out);
    std::vector<double> levels = ChipLevels(Split(out).left, rate);

    EXPECT_NEAR(LevelAt(levels, rate, change - 1000), 10, 0.1);
    EXPECT_NEAR(LevelAt(levels, rate, change + 500), 10, 0.1); // 1000 clocks of it are left
    for (uint64_t k = 1; k < 36; ++k)
        ASSERT_NEAR(LevelAt(levels, rate, change + 1000 + (k - 1) * 2000 + 1000),
                    static_cast<double>((10 + k) % 32), 0.1)
            << "step " << k;
}

// The noise generator's bits computed from the rule, one bit per element: new bit 17 =
// bit 0 ^ bit 1 ^ bit 11 ^ bit 12 ^ bit 17, then everything moves down one.
std::vector<int> ReferenceNoiseBits(size_t count) {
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

// One output sample per chip clock: noise of channel 4 at frequency nf, as chip levels.
std::vector<double> NoiseLevels(uint8_t nf, uint64_t clocks) {
    Psg psg(kChipClock);
    LoadWave(psg, 4, Square());
    Start(psg, 4, 428);
    psg.Write(7, static_cast<uint8_t>(0x80 | nf));
    std::vector<float> out;
    psg.RenderUntil(clocks, out);
    return ChipLevels(Split(out).left, kChipClock);
}

TEST(Psg, NoiseFollowsTheShiftRegisterRule) {
    // At noise frequency 31 a step lasts 32 clocks; read the middle of each.
    const size_t steps = 3000;
    std::vector<double> levels = NoiseLevels(31, steps * 32 + 64);
    std::vector<int> expected = ReferenceNoiseBits(steps);
    for (size_t k = 0; k < steps; ++k)
        ASSERT_NEAR(LevelAt(levels, kChipClock, k * 32 + 16), expected[k] != 0 ? 31 : 0, 0.5)
            << "step " << k;
}

TEST(Psg, NoiseRegisterRunsOnWhileUnheard) {
    // Heard for 100 steps, at volume 0 for 1237 (not a whole number of the generator's
    // strides), heard again: the levels go on where the register rule has them.
    const uint64_t quiet = 100, loud = 100 + 1237, steps = loud + 300;
    Psg psg(kChipClock);
    LoadWave(psg, 4, Square());
    Start(psg, 4, 428);
    psg.Write(7, 0x9F);
    std::vector<float> out;
    psg.RenderUntil(quiet * 32 + 16, out);
    psg.Write(4, 0x80);
    psg.RenderUntil(loud * 32 + 16, out);
    psg.Write(4, 0x9F);
    psg.RenderUntil(steps * 32 + 64, out);
    const std::vector<double> levels = ChipLevels(Split(out).left, kChipClock);
    const std::vector<int> expected = ReferenceNoiseBits(steps);
    for (uint64_t k = 0; k < steps; ++k) {
        if (k >= quiet - 2 && k < loud + 3) continue; // silent, and the volume's own steps
        ASSERT_NEAR(LevelAt(levels, kChipClock, k * 32 + 16), expected[k] != 0 ? 31 : 0, 0.5)
            << "step " << k;
    }
}

TEST(Psg, NoiseStepLengthFollowsTheNoiseFrequency) {
    // The level crosses the middle only at whole steps: (31 - f) * 64 clocks, 32 at 31, twice
    // as fast as at 30.
    struct Case {
        uint8_t nf;
        double clocks;
    };
    for (Case c : {Case{0, 1984}, Case{15, 1024}, Case{28, 192}, Case{30, 64}, Case{31, 32}}) {
        SCOPED_TRACE(int{c.nf});
        std::vector<double> levels = NoiseLevels(c.nf, static_cast<uint64_t>(400 * c.clocks));
        levels.erase(levels.begin(), levels.begin() + kStepLength); // from silence to the noise
        std::vector<double> t = Crossings(levels, 15.5);
        ASSERT_GT(t.size(), 100u);
        double shortest = 1e9;
        for (size_t i = 1; i < t.size(); ++i) {
            const double gap = t[i] - t[0], steps = std::round(gap / c.clocks);
            ASSERT_NEAR(gap, steps * c.clocks, 0.05) << "crossing " << i;
            shortest = std::min(shortest, t[i] - t[i - 1]);
        }
        EXPECT_NEAR(shortest, c.clocks, 0.05);
    }
}

TEST(Psg, FasterNoiseEndsALongerStepAtOnce) {
    // 1000 clocks into a 1984-clock step the frequency goes to 31: steps of 32 clocks from
    // that moment on, not from the old step's start.
    Psg psg(kChipClock);
    LoadWave(psg, 4, Square());
    Start(psg, 4, 428);
    psg.Write(7, 0x80);
    const uint64_t change = 3 * 1984 + 1000;
    std::vector<float> out;
    psg.RenderUntil(change, out);
    psg.Write(7, 0x9F);
    psg.RenderUntil(change + 400 * 32, out);
    std::vector<double> levels = ChipLevels(Split(out).left, kChipClock);
    std::vector<double> t = Crossings(
        std::vector<double>(levels.begin() + static_cast<ptrdiff_t>(change), levels.end()), 15.5);
    ASSERT_GT(t.size(), 100u);
    for (double at : t) { // `at` is kStepDelay late
        const double since = at - kStepDelay;
        ASSERT_NEAR(since, std::round(since / 32) * 32, 0.05) << "crossing at " << at;
    }
}

TEST(Psg, OnlyChannelsFourAndFiveHaveNoise) {
    for (int ch = 0; ch < kChipChannels; ++ch) {
        SCOPED_TRACE(ch);
        Psg psg(44100);
        LoadWave(psg, ch, Constant(31));
        Start(psg, ch, 428);
        psg.Write(7, 0x9F);
        std::vector<double> levels = ChipLevels(RenderFor(psg, 0.05).left, 44100);
        bool steady = true;
        for (size_t i = 2 * kStepLength; i < levels.size(); ++i)
            steady = steady && std::abs(levels[i] - 31) < 0.01;
        EXPECT_EQ(steady, ch < 4);
    }
}

// Noise of channel 4 at frequency nf, `seconds` of it after a tenth of a second.
std::vector<double> Noise(uint8_t nf, uint32_t rate, double seconds) {
    Psg psg(rate);
    LoadWave(psg, 4, Square());
    Start(psg, 4, 428);
    psg.Write(7, static_cast<uint8_t>(0x80 | nf));
    return Window(RenderFor(psg, 0.1 + seconds).left, rate, 0.1, 0.1 + seconds);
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
        std::vector<double> x = Noise(c.nf, 44100, static_cast<double>(block * blocks) / rate);
        std::vector<double> power(block / 2, 0.0);
        for (size_t b = 0; b < blocks; ++b) {
            std::vector<std::complex<double>> a(x.begin() + static_cast<ptrdiff_t>(b * block),
                                                x.begin() +
                                                    static_cast<ptrdiff_t>((b + 1) * block));
            Fft(a);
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

TEST(Psg, NoiseAt31IsQuieterInTheBandThanAt30AsOnTheEmulator) {
    // Twice the steps spread the same power over twice the width: the emulator's output is
    // 2.67 dB lower at 31.
    EXPECT_NEAR(DB(AcRms(Noise(31, 44100, 2.0)) / AcRms(Noise(30, 44100, 2.0))), -2.67, 0.3);
}

TEST(Psg, NoiseHasNothingFoldedBack) {
    // Noise held for steps of T clocks has no power at multiples of the step rate 1 / T, as
    // long as nothing from above half the sample rate folds back onto them. Power there,
    // against the power near 0 Hz: Blackman-Harris windows of 2^18 samples, four of them.
    struct Case {
        uint8_t nf;
        uint32_t rate;
        std::vector<int> nulls; // multiples of the step rate to look at
    };
    const size_t n = 1 << 18, windows = 4;
    const std::vector<double> w = BlackmanHarris(n);
    for (const Case& c : {Case{24, 44100, {1, 2}}, Case{18, 48000, {2, 3, 4}}}) {
        SCOPED_TRACE(::testing::Message() << int{c.nf} << " at " << c.rate);
        const double rate = c.rate, stepRate = kChipClock / (64.0 * (31 - c.nf));
        std::vector<double> x = Noise(c.nf, c.rate, static_cast<double>(windows * n) / rate + 0.01);
        ASSERT_GE(x.size(), windows * n);
        double low = 0, nulls = 0;
        for (size_t i = 0; i < windows; ++i) {
            std::vector<double> part(x.begin() + static_cast<ptrdiff_t>(i * n),
                                     x.begin() + static_cast<ptrdiff_t>((i + 1) * n));
            for (int k = 1; k <= 8; ++k)
                low += std::pow(AmplitudeAt(part, w, stepRate * 0.02 * k, rate), 2) / 8;
            for (int m : c.nulls)
                nulls += std::pow(AmplitudeAt(part, w, stepRate * m, rate), 2) /
                         static_cast<double>(c.nulls.size());
        }
        EXPECT_LT(10 * std::log10(nulls / low), -80);
    }
}

TEST(StepAdder, EveryFormGivesTheSameSums) {
    // Steps sparse and dense (several in one sample, many in one group of differences), at
    // phases from 0 to just below 1 and sizes of both signs, added in batches over sums already
    // made: every form this processor runs must give the plain form's sums exactly.
    std::vector<Step> steps;
    uint32_t x = 5;
    auto next = [&x] { return x = x * 1664525 + 1013904223; };
    uint32_t first = 1;
    while (first < 1000) {
        const float phase = static_cast<float>(next() >> 8) / static_cast<float>(1 << 24);
        const auto d = static_cast<float>(static_cast<int>(next() >> 26) - 32);
        steps.push_back(
            MakeStep(first, steps.size() % 7 == 6 ? std::nextafter(1.0f, 0.0f) : phase, d));
        first += (next() >> 28) % 5 == 0 ? (next() >> 28) % 40 : 0;
    }
    const std::vector<StepAdder> forms = StepAdders();
    ASSERT_FALSE(forms.empty());
    struct alignas(64) Diff {
        std::array<float, 1024 + 1 + kStepSpan + 15> v{};
    };
    std::vector<float> plain;
    for (StepAdder add : forms) {
        std::vector<Diff> diff(1);
        size_t end = 0;
        for (size_t i = 0; i < steps.size(); i += 50) {
            const size_t n = std::min<size_t>(50, steps.size() - i);
            end = std::max(end, add(diff[0].v.data(), steps.data() + i, n));
            EXPECT_GE(end, steps[i + n - 1].first + kStepLength);
        }
        for (size_t k = end; k < diff[0].v.size(); ++k)
            ASSERT_EQ(diff[0].v[k], 0.0f) << "past the end it gave, at " << k;
        std::vector<float> sums(diff[0].v.begin(), diff[0].v.end());
        if (plain.empty()) {
            plain = sums;
            continue;
        }
        for (size_t k = 0; k < sums.size(); ++k)
            ASSERT_EQ(sums[k], plain[k]) << "difference " << k;
    }
}

TEST(StepAdder, EveryFormReadsEveryRowAtEveryPlaceInItsGroup) {
    // One step of each tabled phase (at it and just below the next) starting at each place of
    // an aligned group, each into differences of its own that already hold a sum: the wide
    // forms read their rows from other layouts, and what a row gives at each place must be
    // the plain form's.
    constexpr size_t kLength = 16 + 1 + kStepSpan + 15;
    struct alignas(64) Diff {
        std::array<float, kLength> v{};
    };
    const std::vector<StepAdder> forms = StepAdders();
    for (int p = 0; p < kStepPhases; ++p)
        for (const float phase : {static_cast<float>(p) / kStepPhases,
                                  std::nextafter(static_cast<float>(p + 1) / kStepPhases, 0.0f)})
            for (uint32_t first = 16; first < 32; ++first) {
                std::vector<float> plain;
                for (StepAdder add : forms) {
                    std::vector<Diff> diff(1);
                    for (size_t k = 0; k < kLength; ++k)
                        diff[0].v[k] = static_cast<float>(k % 7) - 3.0f;
                    const Step steps[] = {MakeStep(first, phase, -7.5f)};
                    add(diff[0].v.data(), steps, 1);
                    std::vector<float> sums(diff[0].v.begin(), diff[0].v.end());
                    if (plain.empty())
                        plain = sums;
                    else
                        ASSERT_EQ(sums, plain) << "phase " << phase << ", first " << first;
                }
            }
}

TEST(SideMixer, EveryFormGivesTheSameSums) {
    // Six channels of differences with gains of all sizes (zero among them) into sides that
    // already hold sums, over a length that is not a whole number of vectors.
    struct alignas(64) Buffers {
        std::array<std::array<float, 320>, kMixChannels> own{};
        std::array<float, 320> left{}, right{}, mixedL{}, mixedR{};
    };
    uint32_t x = 11;
    auto next = [&x] {
        x = x * 1664525 + 1013904223;
        return static_cast<float>(static_cast<int>(x >> 8) - (1 << 23)) /
               static_cast<float>(1 << 20);
    };
    std::vector<Buffers> b(1);
    for (auto& channel : b[0].own)
        for (float& v : channel)
            v = next();
    for (size_t j = 0; j < b[0].left.size(); ++j) {
        b[0].left[j] = next();
        b[0].right[j] = next();
    }
    std::array<const float*, kMixChannels> own{};
    std::array<float, kMixChannels> gl{}, gr{};
    for (int c = 0; c < kMixChannels; ++c) {
        own[c] = b[0].own[c].data();
        gl[c] = c == 2 ? 0.0f : std::abs(next()) / 100;
        gr[c] = std::abs(next()) / 1000;
    }
    const size_t n = 250, rounded = 256;
    std::vector<float> plainL, plainR;
    for (SideMixer mix : SideMixers()) {
        b[0].mixedL.fill(0);
        b[0].mixedR.fill(0);
        mix(own.data(), gl.data(), gr.data(), b[0].left.data(), b[0].right.data(),
            b[0].mixedL.data(), b[0].mixedR.data(), n);
        std::vector<float> l(b[0].mixedL.begin(), b[0].mixedL.begin() + rounded);
        std::vector<float> r(b[0].mixedR.begin(), b[0].mixedR.begin() + rounded);
        if (plainL.empty()) {
            // The plain form is the sum itself, channel after channel.
            for (size_t j = 0; j < rounded; ++j) {
                float sl = b[0].left[j], sr = b[0].right[j];
                for (int c = 0; c < kMixChannels; ++c) {
                    sl += gl[c] * own[c][j];
                    sr += gr[c] * own[c][j];
                }
                ASSERT_EQ(l[j], sl) << "left " << j;
                ASSERT_EQ(r[j], sr) << "right " << j;
            }
            plainL = l;
            plainR = r;
            continue;
        }
        EXPECT_EQ(l, plainL);
        EXPECT_EQ(r, plainR);
    }
}

TEST(NoiseRecorder, EveryFormRecordsTheStepsThatChangeTheLevel) {
    // Runs of 16 steps from registers and times of all kinds, steps of every noise frequency
    // at low and high rates: each form must record what stepping the register one step at a
    // time gives, a step of +-62 half levels at each change of its bit 0, at the sample and
    // the units into it of the step's time.
    auto next = [](uint32_t l) {
        const uint32_t fb = (l ^ (l >> 1) ^ (l >> 11) ^ (l >> 12) ^ (l >> 17)) & 1;
        return (l >> 1) | (fb << 17);
    };
    const float perUnit = 1.0f / static_cast<float>(kChipClock);
    uint32_t x = 77;
    auto random = [&x] { return x = x * 1664525 + 1013904223; };
    const std::vector<NoiseRecorder> forms = NoiseRecorders();
    ASSERT_FALSE(forms.empty());
    for (const uint64_t step : {uint64_t{32} * 44100, uint64_t{64} * 22050, uint64_t{1984} * 44100,
                                uint64_t{1984} * 384000, uint64_t{37} * 96000}) {
        for (int trial = 0; trial < 40; ++trial) {
            const uint32_t lfsr = (random() >> 8) & 0x3FFFF;
            if (lfsr == 0) continue;
            const uint64_t at = static_cast<uint64_t>(random() >> 4) % (300ull * kChipClock);
            const size_t runs = 1 + (random() >> 28) % 9;
            SCOPED_TRACE(::testing::Message() << "step " << step << ", register " << lfsr
                                              << ", time " << at << ", runs " << runs);
            std::vector<Step> expected;
            uint32_t l = lfsr;
            for (uint64_t k = 0; k < 16 * runs; ++k) {
                const uint32_t after = next(l);
                if ((after & 1) != (l & 1)) {
                    const uint64_t t = at + k * step;
                    expected.push_back(MakeStep(
                        static_cast<uint32_t>(t / kChipClock) + 1,
                        static_cast<float>(static_cast<uint32_t>(t % kChipClock)) * perUnit,
                        (after & 1) != 0 ? 62.0f : -62.0f));
                }
                l = after;
            }
            for (size_t f = 0; f < forms.size(); ++f) {
                SCOPED_TRACE(::testing::Message() << "form " << f);
                NoiseRun run{lfsr, at, step};
                std::vector<Step> out(16 * runs);
                out.resize(forms[f](run, runs, out.data()));
                EXPECT_EQ(run.lfsr, l);
                EXPECT_EQ(run.at, at + 16 * runs * step);
                ASSERT_EQ(out.size(), expected.size());
                for (size_t i = 0; i < out.size(); ++i) {
                    ASSERT_EQ(out[i], expected[i]) << "step " << i;
                }
            }
        }
    }
}

TEST(WaveRecorder, EveryFormRecordsTheChangesWithinTheTimeLeft) {
    // Change tables of 2 to 32 changes a cycle, waves of every pitch at low and high rates,
    // from every change and with room for few or many steps: each form must record what
    // walking the changes one at a time gives, up to the end of the time left or of the room.
    const float perUnit = 1.0f / static_cast<float>(kChipClock);
    uint32_t x = 5;
    auto random = [&x] { return x = x * 1664525 + 1013904223; };
    const std::vector<WaveRecorder> forms = WaveRecorders();
    ASSERT_FALSE(forms.empty());
    for (int trial = 0; trial < 400; ++trial) {
        // A cycle's changes at distinct samples, in order.
        std::array<bool, 32> at{};
        const unsigned changes = 2 + (random() >> 8) % 31;
        for (unsigned k = 0; k < changes;) {
            const unsigned i = (random() >> 8) % 32;
            if (!at[i]) {
                at[i] = true;
                ++k;
            }
        }
        std::vector<unsigned> where;
        for (unsigned i = 0; i < 32; ++i)
            if (at[i]) where.push_back(i);
        std::array<uint32_t, kWaveChangesAhead> offset{};
        std::array<float, kWaveChangesAhead> by{};
        for (unsigned t = 0; t < kWaveChangesAhead; ++t) {
            offset[t] = 32 * (t / changes) + where[t % changes] - where[0];
            by[t] = t < changes ? static_cast<float>(static_cast<int>((random() >> 8) % 63) - 31)
                                : by[t % changes];
        }
        const uint32_t rate = trial % 3 == 0 ? 384000 : 44100;
        const uint64_t step = uint64_t{1 + (random() >> 8) % (trial % 2 == 0 ? 40 : 4096)} * rate;
        const uint64_t block = 256ull * kChipClock;
        const uint64_t start = (random() >> 4) % block;
        const uint64_t span = (random() >> 4) % (block - start);
        const unsigned from = (random() >> 8) % changes;
        const size_t room = trial % 4 == 0 ? 7 : trial % 4 == 1 ? 40 : 256;
        SCOPED_TRACE(::testing::Message()
                     << changes << " changes, step " << step << ", from " << from << ", time "
                     << start << " + " << span << ", room " << room);
        std::vector<Step> expected;
        unsigned change = from;
        uint64_t time = start, left = span;
        bool done = false;
        while (!done && expected.size() < room) {
            const uint64_t next = (offset[change + 1] - offset[change]) * step;
            if (next > left) {
                done = true;
                break;
            }
            time += next;
            left -= next;
            change = (change + 1) % changes;
            expected.push_back(
                MakeStep(static_cast<uint32_t>(time / kChipClock) + 1,
                         static_cast<float>(static_cast<uint32_t>(time % kChipClock)) * perUnit,
                         by[change]));
        }
        for (size_t f = 0; f < forms.size(); ++f) {
            SCOPED_TRACE(::testing::Message() << "form " << f);
            WaveRun run{offset.data(), by.data(), changes, from, start, span, step};
            std::vector<Step> out(room);
            size_t n = 0;
            const bool ended = forms[f](run, out.data(), room, n);
            // A wide form may stop short of the room, never past it.
            ASSERT_LE(n, expected.size());
            EXPECT_TRUE(ended ? n == expected.size() && done : n + 16 > room || n == room);
            for (size_t i = 0; i < n; ++i) {
                ASSERT_EQ(out[i], expected[i]) << "step " << i;
            }
            if (n == expected.size()) {
                EXPECT_EQ(run.change, change);
                EXPECT_EQ(run.at, time);
                EXPECT_EQ(run.span, left);
            }
        }
    }
}

} // namespace
} // namespace plinkfold::play
