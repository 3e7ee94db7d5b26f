// The driver model measured through the chip: what a musician hears from compiled songs.
#include <gtest/gtest.h>

#include <numbers>

#include "play/driver_model.h"
#include "play/render.h"
#include "play/song_plan.h"
#include "song_fixture.h"

namespace plinkfold::play {
namespace {

using testing::CompileSong;
using testing::DB;
using testing::MeasuredFrequency;
using testing::Rms;
using testing::Side;

constexpr uint32_t kRate = 44100;
const std::string kSquare = ".WAVE 0 square\n"
                            "31 31 31 31 31 31 31 31 31 31 31 31 31 31 31 31\n"
                            "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";

std::string OneChannel(const std::string& body, const std::string& before = kSquare) {
    return before + ".TRACK 0 t\n.CHANNEL 1 a\n" + body + "\n";
}

uint64_t Clocks(double s) {
    return static_cast<uint64_t>(s * kChipClock);
}

// The frames of [from, to) seconds of one side.
std::vector<double> Window(const std::vector<float>& frames, int which, double from, double to) {
    return Side(frames, which, static_cast<size_t>(from * kRate), static_cast<size_t>(to * kRate));
}

TEST(DriverTiming, TimerReloadFollowsTheTempoWithTheMeasuredExceptions) {
    EXPECT_EQ(TimerReload(120), 36);
    EXPECT_EQ(TimerReload(255), 17);
    EXPECT_EQ(TimerReload(35), 125);
    EXPECT_EQ(TimerReload(43), 101);
    EXPECT_EQ(TimerReload(94), 47);
    EXPECT_EQ(TimerReload(131), 34);
    EXPECT_EQ(TimerReload(0), 115);
    EXPECT_NEAR(TicksPerSecond(0), 60.3, 0.05);
    for (int t = 35; t <= 255; t += 22)
        EXPECT_NEAR(TicksPerSecond(t) / t, 1.58, 0.08) << t;
}

TEST(DriverTiming, ATempoChangeTakesEffectWithItsTickAndTheClockFollowsIt) {
    SongView song = CompileSong(OneChannel("T120 @0 c4 T200 c4 T120 c4"));
    SongPlan plan = PlanTrack(song, 0, 2, Clocks(60));
    const uint64_t slow = TickClocks(TimerReload(120)), fast = TickClocks(TimerReload(200));
    EXPECT_EQ(plan.ClockAt(48), 48 * slow);
    EXPECT_EQ(plan.ClockAt(96), 48 * slow + 48 * fast);
    EXPECT_EQ(plan.ClockAt(144), 96 * slow + 48 * fast);
    EXPECT_EQ(plan.ClockAt(200), 152 * slow + 48 * fast); // past the end: the last tempo
    EXPECT_EQ(plan.endTick, 144u);
}

TEST(DriverPitch, C4OnASquareWaveSoundsAt261Hz) {
    EXPECT_EQ(NotePeriod(48), 0x1AC);
    SongView song = CompileSong(OneChannel("@0 V31 O4 c1 c1 c1 c1 c1"));
    auto frames = RenderFrames(song, 0, Clocks(3.0), kRate);
    EXPECT_NEAR(MeasuredFrequency(Window(frames, 0, 0.1, 2.9), kRate), 261.4, 0.5);
}

TEST(DriverPitch, EveryOctaveOfOnePitchClassDoublesTheFrequency) {
    double previous = 0;
    for (int octave = 1; octave <= 7; ++octave) {
        SongView song = CompileSong(OneChannel("@0 V31 O" + std::to_string(octave) + " a1 a1 a1"));
        auto frames = RenderFrames(song, 0, Clocks(1.5), kRate);
        double f = MeasuredFrequency(Window(frames, 0, 0.05, 1.45), kRate);
        // A4 is 440 Hz; the others are as near as a whole period gets
        double want = kChipClock / (32.0 * NotePeriod(octave * 12 + 9));
        EXPECT_NEAR(want, 440.0 * std::pow(2.0, octave - 4),
                    440.0 * std::pow(2.0, octave - 4) * 0.01);
        EXPECT_NEAR(f, want, want * 0.002) << "octave " << octave;
        if (previous > 0) {
            EXPECT_NEAR(f / previous, 2.0, 0.02) << "octave " << octave;
        }
        previous = f;
    }
}

TEST(DriverPitch, TransposeAndDetuneMoveThePitch) {
    struct Case {
        const char* mml;
        double hz;
    };
    const Case cases[] = {
        {"@0 V31 O4 ^T12 a1 a1", 880.0}, // an octave up, in semitones
        {"@0 V31 O4 ^T-3 a1 a1", 370.0}, // three semitones down: F#4
        {"@0 V31 O4 @D10 a1 a1", kChipClock / (32.0 * (254 + 10))},
    };
    for (const Case& c : cases) {
        SongView song = CompileSong(OneChannel(c.mml));
        auto frames = RenderFrames(song, 0, Clocks(1.5), kRate);
        EXPECT_NEAR(MeasuredFrequency(Window(frames, 0, 0.1, 1.4), kRate), c.hz, c.hz * 0.003)
            << c.mml;
    }
}

// First and last frame (of the left side) above a quarter of the loudest: the note itself,
// without the output stage's fading tail after it.
std::pair<size_t, size_t> SoundingSpan(const std::vector<float>& frames) {
    float loudest = 0;
    for (size_t i = 0; 2 * i < frames.size(); ++i)
        loudest = std::max(loudest, std::abs(frames[2 * i]));
    size_t first = SIZE_MAX, last = 0;
    for (size_t i = 0; 2 * i < frames.size(); ++i) {
        if (std::abs(frames[2 * i]) > loudest / 4) {
            first = std::min(first, i);
            last = i;
        }
    }
    return {first, last};
}

TEST(DriverLength, A48TickNoteAtTempo120LastsItsTicks) {
    SongView song = CompileSong(OneChannel("T120 @0 V31 O4 c4 r1"));
    auto frames = RenderFrames(song, 0, Clocks(1.0), kRate);
    auto [first, last] = SoundingSpan(frames);
    double seconds = static_cast<double>(last + 1 - first) / kRate;
    double tick = 1.0 / TicksPerSecond(120);
    EXPECT_NEAR(seconds, 48 * tick, tick);
}

TEST(DriverLength, OnOffRatioReleasesTheKeyEarlyAndATieHoldsIt) {
    const double tick = 1.0 / TicksPerSecond(120);
    struct Case {
        const char* mml;
        double ticks;
    };
    const Case cases[] = {
        {"T120 @0 V31 O4 Q4 c4 r1", 48 - 4 * 6},   // len - (8 - q) * (len >> 3)
        {"T120 @0 V31 O4 Q4 c4 & c4 r1", 48 + 24}, // tied: held, then the second note's ratio
        {"T120 @0 V31 O4 ^D12 c4 r1", 48},         // one-byte form with a time base
    };
    for (const Case& c : cases) {
        SongView song = CompileSong(OneChannel(c.mml));
        auto frames = RenderFrames(song, 0, Clocks(1.5), kRate);
        auto [first, last] = SoundingSpan(frames);
        EXPECT_NEAR(static_cast<double>(last + 1 - first) / kRate, c.ticks * tick, tick) << c.mml;
    }
}

TEST(DriverVolume, FourVolumeStepsAre6dBAndPanFBIs12dBOnTheRight) {
    SongView song = CompileSong(OneChannel("T120 @0 O4 V31 c1 V27 c1 V31 P15,11 c1"));
    const double note = 192 / TicksPerSecond(120);
    auto frames = RenderFrames(song, 0, Clocks(3 * note), kRate);
    double loud = Rms(Window(frames, 0, 0.2 * note, 0.8 * note));
    double soft = Rms(Window(frames, 0, 1.2 * note, 1.8 * note));
    EXPECT_NEAR(DB(loud / soft), 6.02, 0.5);
    double left = Rms(Window(frames, 0, 2.2 * note, 2.8 * note));
    double right = Rms(Window(frames, 1, 2.2 * note, 2.8 * note));
    EXPECT_NEAR(DB(left / right), 12.0, 0.5);
}

TEST(DriverVolume, AnEnvelopeDecaysAtItsRate) {
    // Rate -256 a tick takes the level's high byte down by one a tick: a volume step every
    // four ticks, 1.5 dB each.
    SongView song = CompileSong(kSquare + ".ENVELOPE\n.ADSR 0 fall\nL 31744 D 0,-256\n" +
                                ".TRACK 0 t\n.CHANNEL 1 a\nT120 @0 @E0 V31 O4 c1\n");
    const double tps = TicksPerSecond(120);
    auto frames = RenderFrames(song, 0, Clocks(0.5), kRate);
    double a = Rms(Window(frames, 0, 8 / tps, 16 / tps));
    double b = Rms(Window(frames, 0, 48 / tps, 56 / tps));
    double expected = 40 * 0.25 * 20 * std::log10(std::pow(2.0, 0.25)); // 40 ticks later
    EXPECT_NEAR(DB(a / b), expected, 0.8);
}

// Power per bin, averaged over frames and over bins in [lo, hi) Hz (Goertzel, Hann window).
double BandPower(const std::vector<double>& x, double lo, double hi) {
    const size_t n = 1024;
    double total = 0;
    int count = 0;
    for (size_t start = 0; start + n <= x.size(); start += n) {
        for (size_t k = static_cast<size_t>(lo * n / kRate);
             k < static_cast<size_t>(hi * n / kRate); ++k) {
            double w = 2 * std::numbers::pi * static_cast<double>(k) / n;
            double re = 0, im = 0;
            for (size_t i = 0; i < n; ++i) {
                double hann =
                    0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / n);
                re += hann * x[start + i] * std::cos(w * static_cast<double>(i));
                im -= hann * x[start + i] * std::sin(w * static_cast<double>(i));
            }
            total += re * re + im * im;
            ++count;
        }
    }
    return total / count;
}

TEST(DriverNoise, NoiseModeHasAFlatSpectrum) {
    SongView song = CompileSong(".TRACK 0 t\n.CHANNEL 6 n\n@M2 V31 O6 c1 c1 c1 c1\n");
    auto frames = RenderFrames(song, 0, Clocks(1.0), kRate);
    auto x = Window(frames, 0, 0.05, 0.95);
    double low = BandPower(x, 300, 600), mid = BandPower(x, 2000, 2600),
           high = BandPower(x, 7000, 7600);
    EXPECT_NEAR(DB(std::sqrt(mid / low)), 0, 1.5);
    EXPECT_NEAR(DB(std::sqrt(high / low)), 0, 1.5);
    EXPECT_GT(Rms(x), 0.01); // and it is loud, not silence
}

TEST(DriverDrums, EveryPanWordOfADrumTakesEffectAtItsFirstTick) {
    // C is panned hard right; D's pan stands after three noise words, yet centres it from
    // its first tick.
    SongView song = CompileSong(".ENVELOPE\n.ADSR 0 flat\nL 31744\n.PERC 0 kit\n"
                                "C: E0 N26 P0,15\nD: E0 N26 N22 N18 P15,15\n"
                                ".TRACK 0 t\n.CHANNEL 6 d\nT120 @M1 V31 c4 d4\n");
    const double tick = 1 / TicksPerSecond(120);
    auto frames = RenderFrames(song, 0, Clocks(96 * tick), kRate);
    const double hardRightLeft = Rms(Window(frames, 0, 1 * tick, 4 * tick));
    const double hardRightRight = Rms(Window(frames, 1, 1 * tick, 4 * tick));
    EXPECT_GT(hardRightRight, 0.01);
    EXPECT_LT(hardRightLeft, hardRightRight / 1000);
    // ticks 0 to 2 of the second drum: both sides alike (within the first drum's fading tail
    // on the right, which the output stage's high-pass leaves for a few milliseconds)
    const double left = Rms(Window(frames, 0, 48 * tick, 51 * tick));
    const double right = Rms(Window(frames, 1, 48 * tick, 51 * tick));
    EXPECT_GT(right, 0.01);
    EXPECT_NEAR(DB(left / right), 0.0, 0.5);
}

TEST(DriverFlow, LoopPointsAndEndsAreFound) {
    struct Case {
        const char* body;
        std::optional<uint64_t> loopStart;
        uint64_t loopLength;
        std::optional<uint64_t> end;
    };
    const Case cases[] = {
        {"c4 d4\ntop:\ne4 f4 /top/", 96, 96, std::nullopt},
        {"c4 { d4 e8 }", 48, 72, std::nullopt},
        {"[3 c4 ] d4", std::nullopt, 0, 4 * 48},
        {"[0 c4 ] d4", std::nullopt, 0, 3 * 48}, // a count of 0 plays twice
        {"[2 [3 c8 ] d4 ]", std::nullopt, 0, 2 * (3 * 24 + 48)},
        {"top:\n[2 c4 ] d4 /top/", 0, 144, std::nullopt},
        {"c4\np:\nd4 /q/ e4\nq:\nf4 /p/", 48, 96, std::nullopt}, // a loop of two jumps
    };
    for (const Case& c : cases) {
        SongView song = CompileSong(OneChannel(std::string("@0\n") + c.body));
        SongPlan plan = PlanTrack(song, 0, 2, Clocks(60));
        ASSERT_EQ(plan.channels.size(), 1u);
        const ChannelReport& r = plan.channels[0];
        EXPECT_EQ(r.loopStart, c.loopStart) << c.body;
        if (c.loopStart) {
            EXPECT_EQ(r.loopLength, c.loopLength) << c.body;
        }
        EXPECT_EQ(r.endTick, c.end) << c.body;
    }
}

TEST(DriverFlow, ALoopIsKnownOnceItHasPlayedOnce) {
    // Loops of 2 and 3 bars after a bar's intro, under a limit of just over 4 bars: each
    // channel has played its loop once, and the whole track's loop (6 bars) is known from its
    // clocks, though neither loop has played twice and the track's loop not even once.
    SongView song = CompileSong(kSquare + ".TRACK 0 t\n.CHANNEL 0\nT120\n"
                                          ".CHANNEL 1 a\n@0 c1\ntop:\nd1 e1 /top/\n"
                                          ".CHANNEL 2 b\n@0 c1\nx:\nd1 e1 f1 /x/\n");
    const uint64_t bar = 192 * TickClocks(TimerReload(120));
    SongPlan plan = PlanTrack(song, 0, 2, 4 * bar + bar / 2);
    ASSERT_EQ(plan.channels.size(), 2u);
    EXPECT_EQ(plan.channels[0].loopStart, 192u);
    EXPECT_EQ(plan.channels[0].loopLength, 2 * 192u);
    EXPECT_EQ(plan.channels[1].loopStart, 192u);
    EXPECT_EQ(plan.channels[1].loopLength, 3 * 192u);
    EXPECT_FALSE(plan.limited);
    EXPECT_EQ(plan.endTick, 192u + 2 * 3 * 192u);
    EXPECT_EQ(plan.ClockAt(plan.endTick), 7 * bar);
}

TEST(DriverFlow, MacrosAreCalledAndTheLoopOfTheWholeTrackLinesUp) {
    SongView song = CompileSong(kSquare + ".TRACK 0 t\n.CHANNEL 0\nriff=c8 d8 e8\n"
                                          ".CHANNEL 1 a\n@0\ntop:\n(riff) (riff) /top/\n"
                                          ".CHANNEL 2 b\n@0 c4\nx:\nd4. /x/\n");
    SongPlan plan = PlanTrack(song, 0, 2, Clocks(60));
    ASSERT_EQ(plan.channels.size(), 2u);
    EXPECT_EQ(plan.channels[0].loopStart, 0u);
    EXPECT_EQ(plan.channels[0].loopLength, 144u);
    EXPECT_EQ(plan.channels[0].maxCallDepth, 1);
    EXPECT_EQ(plan.channels[1].loopStart, 48u);
    EXPECT_EQ(plan.channels[1].loopLength, 72u);
    ASSERT_TRUE(plan.loopTick.has_value());
    EXPECT_EQ(*plan.loopTick, 48u);
    EXPECT_EQ(plan.loopTicks, 144u); // both loops line up every 144 ticks
    EXPECT_EQ(plan.endTick, 48u + 2 * 72u > 2 * 144u ? 48u + 2 * 72u : 2 * 144u);
    EXPECT_TRUE(plan.warnings.empty());
}

TEST(DriverWarnings, MissingInstrumentsDeepCallsAndRangeAreReported) {
    SongView song =
        CompileSong(kSquare + ".TRACK 0 t\n.CHANNEL 0\nm1=c8\nm2=(m1)\nm3=(m2)\nm4=(m3)\nm5=(m4)\n"
                              ".CHANNEL 1 a\n@3 @E2 (m5) O1 < < c4\n");
    SongPlan plan = PlanTrack(song, 0, 2, Clocks(10));
    std::string all;
    for (const DriverWarning& w : plan.warnings)
        all += w.text + "\n";
    EXPECT_NE(all.find("selects wave 3, but the song has 1"), std::string::npos) << all;
    EXPECT_NE(all.find("selects volume envelope 2, but the song has 0"), std::string::npos) << all;
    EXPECT_NE(all.find("calls deeper than the driver allows"), std::string::npos) << all;
    EXPECT_NE(all.find("outside the chip's range"), std::string::npos) << all;
}

TEST(DriverRecords, ACommandsFirstRunKeepsItsTickOctaveAndTimeBase) {
    // Packed in 4 bytes, a tick past them kept whole: the extremes of each field, in the
    // table and past it.
    CommandsSeen seen;
    seen.Cover(0x8000, 0x100);
    const struct {
        uint32_t address;
        uint64_t tick;
        int octave, timeBase;
    } cases[] = {
        {0x8000, 0, -2, 0},
        {0x80FF, (uint64_t{1} << 47) + 5, 12, 15},
        {0x8010, (uint64_t{1} << 23) - 1, 12, 15}, // the last tick an entry holds
        {0x8011, uint64_t{1} << 23, -2, 0},        // the first kept whole
        {0x9000, 123456789, 4, 3},                 // outside the table
    };
    for (const auto& c : cases) {
        seen.Put(c.address, c.tick, c.octave, c.timeBase);
        seen.Put(c.address, c.tick + 1, 0, 1); // a later run keeps the first
    }
    EXPECT_EQ(seen.Size(), std::size(cases));
    for (const auto& c : cases) {
        const std::optional<CommandSeen> first = seen.Find(c.address);
        ASSERT_TRUE(first) << c.address;
        EXPECT_EQ(first->tick, c.tick) << c.address;
        EXPECT_EQ(first->octave, c.octave) << c.address;
        EXPECT_EQ(first->timeBase, c.timeBase) << c.address;
    }
    EXPECT_FALSE(seen.Find(0x8001));
}

TEST(DriverFlow, ALoopWithoutNotesStopsTheChannelInsteadOfHanging) {
    SongView song = CompileSong(OneChannel("@0\ntop:\nV20 /top/"));
    SongPlan plan = PlanTrack(song, 0, 2, Clocks(10));
    ASSERT_EQ(plan.channels.size(), 1u);
    EXPECT_EQ(plan.channels[0].endTick, 0u);
    ASSERT_FALSE(plan.warnings.empty());
    EXPECT_NE(plan.warnings[0].text.find("plays no note"), std::string::npos);
}

} // namespace
} // namespace plinkfold::play

namespace plinkfold::play {
namespace {

class CountNotes : public NoteSink {
  public:
    void Note(const NoteEvent&) override { ++notes; }
    int notes = 0;
};

TEST(DriverFlow, RunningThroughQuietTicksAtOnceChangesNoPlan) {
    // A plan without sinks runs through the ticks in which no command runs at once, and
    // keeps of the envelopes only whether they have a release; a plan with a note sink goes
    // tick by tick. Both must find the same clocks, loops, ends and warnings: with tempo
    // changes, keys released with and without a release, a fade-out, a tie and a time limit
    // that falls inside a note; and instruments that are checked at their first use only
    // (a silent envelope, by the channel or by a drum's word, and a missing wave).
    const std::string adsr = ".ENVELOPE\n.ADSR 0 e\nL 31744 D 10,-640 R -2048\n";
    const std::string kit = ".ENVELOPE\n.ADSR 0 e\nL 31744 R -64\n.ADSR 1 quiet\nL 512\n"
                            ".PERC 0 kit\nC: E0 N26\nD: E1 N22 N18\n";
    const std::string cases[] = {
        OneChannel("@0 T120 c4 T200 d2 r8 T90 e1\ntop:\nf4 T120 g16 /top/"),
        OneChannel("@0 @E0 q4 c2 r4 d4 & d4 e8\ntop:\nf2 q8 g4 /top/", kSquare + adsr),
        OneChannel("@0 c1 ^FO 40 d1 e1 f1 g1 a1"),
        kSquare + ".TRACK 0 t\n.CHANNEL 0\nT140\n.CHANNEL 1 a\n@0 c1\ntop:\nd2 e1 /top/\n"
                  ".CHANNEL 2 b\n@0 c8 r2\nx:\nd1 e1 f4 /x/\n",
        OneChannel("@0 [9 c1 d2. ] e4"),
        OneChannel("@0 V31 @E0 c4 d4 @E1 e4 @E0 f4 @E1 g4 @5 a4 @0 b4 @5 c4", kSquare + kit),
        kSquare + kit + ".TRACK 0 t\n.CHANNEL 6 d\n@M1 V31 c4 c4 d4 c4 d4\n",
    };
    for (const std::string& mml : cases) {
        SongView song = CompileSong(mml);
        for (uint64_t limit : {Clocks(60), Clocks(3.3), Clocks(0.7)}) {
            CountNotes notes;
            const SongPlan quick = PlanTrack(song, 0, 2, limit);
            const SongPlan slow = PlanTrack(song, 0, 2, limit, &notes);
            EXPECT_GT(notes.notes, 0);
            ASSERT_EQ(quick.runTicks, slow.runTicks) << mml;
            for (uint64_t t = 0; t <= quick.runTicks + 500; ++t)
                ASSERT_EQ(quick.ClockAt(t), slow.ClockAt(t)) << mml << " tick " << t;
            ASSERT_EQ(quick.channels.size(), slow.channels.size());
            for (size_t i = 0; i < quick.channels.size(); ++i) {
                EXPECT_EQ(quick.channels[i].loopStart, slow.channels[i].loopStart) << mml;
                EXPECT_EQ(quick.channels[i].loopLength, slow.channels[i].loopLength) << mml;
                EXPECT_EQ(quick.channels[i].endTick, slow.channels[i].endTick) << mml;
            }
            EXPECT_EQ(quick.endTick, slow.endTick) << mml;
            EXPECT_EQ(quick.loopTick, slow.loopTick) << mml;
            EXPECT_EQ(quick.loopTicks, slow.loopTicks) << mml;
            EXPECT_EQ(quick.stopped, slow.stopped) << mml;
            EXPECT_EQ(quick.limited, slow.limited) << mml;
            EXPECT_EQ(quick.seen.Size(), slow.seen.Size()) << mml;
            ASSERT_EQ(quick.warnings.size(), slow.warnings.size()) << mml;
            for (size_t i = 0; i < quick.warnings.size(); ++i)
                EXPECT_EQ(quick.warnings[i].text, slow.warnings[i].text) << mml;
        }
    }
}

} // namespace
} // namespace plinkfold::play
