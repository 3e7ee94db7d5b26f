// A song's VGM file: it decodes to exactly the register writes the driver model made, at the
// sample positions of their chip clocks, and its loop is seamless at the register level.
#include <gtest/gtest.h>

#include <array>
#include <map>

#include "play/render.h"
#include "play/song_plan.h"
#include "play/vgm_writer.h"
#include "song_fixture.h"
#include "vgm_reader.h"

namespace plinkfold::play {
namespace {

const char* const kSong = R"(.WAVE 0 square
31 31 31 31 31 31 31 31 31 31 31 31 31 31 31 31
0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0
.WAVE 1 saw
0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31
.ENVELOPE
.ADSR 0 pluck
L 31744 D 8,-900 R -2000
.MOD 0 vib
0 2 4 2 0 -2 -4 -2
.TRACK 0 tune
.CHANNEL 0
T140
.CHANNEL 1 lead
@0 @E0 V30 ^ME0 ^MD6 c8 d8
top:
e8 g8 @1 c4 @0 /top/
.CHANNEL 2 bass
@1 V26 O2 c2
x:
g4 c4 /x/
.CHANNEL 6 hat
@M2 V20 O6 r4
y:
c16 r16 /y/
)";

// The register file of the chip, per channel, as the writes leave it.
struct Registers {
    uint8_t select = 0, main = 0;
    std::array<std::array<int, 8>, 6> ch{};
    std::array<std::array<uint8_t, 32>, 6> wave{};
    std::array<int, 6> index{};
    void Apply(uint8_t reg, uint8_t value) {
        if (reg == 0) select = value & 7;
        if (reg == 1) main = value;
        if (select > 5 || reg < 2 || reg > 7) return;
        if (reg == 4 && (value & 0xC0) == 0x40) index[select] = 0;
        if (reg == 6 && (ch[select][4] & 0x80) == 0) {
            wave[select][static_cast<size_t>(index[select])] = value;
            index[select] = (index[select] + 1) % 32;
        }
        ch[select][reg] = value;
    }
    bool operator==(const Registers&) const = default;
};

// The driver's writes as the VGM writer is given them.
struct WriteLog : RegisterSink {
    void Write(const RegWrite& w) override { writes.push_back(w); }
    std::vector<RegWrite> writes;
};

TEST(PlayerVgm, DecodesToTheDriversWritesAndLoopsSeamlessly) {
    SongView song = testing::CompileSong(kSong);
    SongPlan plan = PlanTrack(song, 0, 2, 60ull * kChipClock);
    ASSERT_TRUE(plan.loopTick.has_value());
    // lead loops every 96 ticks from 48, bass every 96 from 96, hat every 24 from 48
    EXPECT_EQ(*plan.loopTick, 96u);
    EXPECT_EQ(plan.loopTicks, 96u);

    WriteLog log;
    VgmWriter writer;
    const VgmRun run = RenderVgm(song, 0, plan, 60ull * kChipClock, writer, 0, &log);
    ASSERT_TRUE(run.loopClock.has_value());
    EXPECT_EQ(*run.loopClock, plan.ClockAt(96));
    EXPECT_EQ(run.endClock, plan.ClockAt(192));
    std::vector<uint8_t> bytes = writer.Finish(run.endClock, "tune.mml");

    plinkfold::testing::VgmFile vgm;
    std::string error;
    ASSERT_TRUE(plinkfold::testing::ReadVgm(bytes, vgm, error)) << error;
    EXPECT_EQ(vgm.version, 0x161u);
    EXPECT_EQ(vgm.clock, kChipClock);
    ASSERT_EQ(vgm.writes.size(), log.writes.size());
    for (size_t i = 0; i < log.writes.size(); ++i) {
        EXPECT_EQ(vgm.writes[i].reg, log.writes[i].reg) << i;
        EXPECT_EQ(vgm.writes[i].value, log.writes[i].value) << i;
        EXPECT_EQ(vgm.writes[i].sample, VgmSampleAt(log.writes[i].clock)) << i;
    }
    ASSERT_TRUE(vgm.loopSample.has_value());
    EXPECT_EQ(*vgm.loopSample, VgmSampleAt(*run.loopClock));
    EXPECT_EQ(vgm.totalSamples, VgmSampleAt(run.endClock));
    EXPECT_EQ(vgm.loopSamples, vgm.totalSamples - *vgm.loopSample);
    ASSERT_FALSE(vgm.gd3.empty());
    EXPECT_EQ(vgm.gd3[0], "tune.mml");

    // Playing on from the loop point must leave the chip as the first pass did.
    ASSERT_TRUE(vgm.loopWriteIndex.has_value());
    Registers once, twice;
    for (const auto& w : vgm.writes)
        once.Apply(w.reg, w.value);
    twice = once;
    for (size_t i = *vgm.loopWriteIndex; i < vgm.writes.size(); ++i)
        twice.Apply(vgm.writes[i].reg, vgm.writes[i].value);
    EXPECT_TRUE(once == twice);
    // And the wave every channel plays after the loop point was loaded after it.
    Registers fromLoop;
    for (size_t i = *vgm.loopWriteIndex; i < vgm.writes.size(); ++i)
        fromLoop.Apply(vgm.writes[i].reg, vgm.writes[i].value);
    EXPECT_EQ(fromLoop.wave, once.wave);
}

TEST(PlayerVgm, ASongThatEndsHasNoLoop) {
    SongView song = testing::CompileSong(".TRACK 0 t\n.CHANNEL 1 a\nT120 c4 d4 e2\n");
    SongPlan plan = PlanTrack(song, 0, 2, 60ull * kChipClock);
    EXPECT_FALSE(plan.loops);
    EXPECT_EQ(plan.endTick, 192u);
    VgmWriter writer;
    const VgmRun run = RenderVgm(song, 0, plan, 60ull * kChipClock, writer);
    EXPECT_FALSE(run.loopClock.has_value());
    plinkfold::testing::VgmFile vgm;
    std::string error;
    ASSERT_TRUE(plinkfold::testing::ReadVgm(writer.Finish(run.endClock, "t"), vgm, error)) << error;
    EXPECT_FALSE(vgm.loopSample.has_value());
    EXPECT_EQ(vgm.loopSamples, 0u);
    EXPECT_EQ(vgm.totalSamples, VgmSampleAt(plan.ClockAt(192)));
}

std::string Repeated(const std::string& s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}

// A VGM streamed into a growing buffer, as into a file, splices and all.
struct BufferTarget : VgmWriter::Target {
    bool Write(const uint8_t* b, size_t n) override {
        bytes.insert(bytes.end(), b, b + n);
        return true;
    }
    bool Splice(uint64_t at, uint64_t replaced, const uint8_t* b, size_t n) override {
        bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    bytes.begin() + static_cast<std::ptrdiff_t>(at + replaced));
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), b, b + n);
        ++splices;
        return true;
    }
    std::vector<uint8_t> bytes;
    int splices = 0;
};

TEST(PlayerVgm, OneRunPlansAndWritesAsAPlanAndARenderDo) {
    // The one run must give the plan PlanTrack() gives and the bytes RenderVgm() writes with
    // it, in memory and streamed: loops from the start and after an intro, loops of several
    // lengths (the whole track's loop longer than each), a channel that ends while others
    // loop, a silent channel at the loop's start, tempo changes, a fade-out, a song that ends,
    // a song that ends in its first tick, and limits that cut the song before, inside or after its
    // loop.
    const std::string waves = ".WAVE 0 sq\n31 31 31 31 31 31 31 31 0 0 0 0 0 0 0 0\n"
                              ".WAVE 1 saw\n0 2 4 6 8 10 12 14 16 18 20 22 24 26 28 30\n";
    struct Case {
        std::string mml;
        bool looped; // at the default limit
    };
    const Case cases[] = {
        {kSong, true},
        {waves + ".TRACK 0 t\n.CHANNEL 1 a\n@0 V31\ntop:\nc4 d4 @1 e2 /top/\n", true},
        {waves + ".TRACK 0 t\n.CHANNEL 0\nT120\n.CHANNEL 1 a\n@0 V31 c1 d2 e2\ntop:\n"
                 "@1 f4 g4 r2 a1 /top/\n.CHANNEL 2 b\n@1 V31 r1 r1\nx:\nc2 d2 e2 /x/\n"
                 ".CHANNEL 3 c\n@0 V31 r2 c4 d4\ny:\nr1 @1 e2. f4 /y/\n",
         true},
        {waves + ".TRACK 0 t\n.CHANNEL 0\nT150\n.CHANNEL 1 a\n@0 V31 c4 d4\ntop:\n"
                 "e4 f4 T100 g2 T150 /top/\n.CHANNEL 2 b\n@1 V31 c1 d1 e1\n"
                 ".CHANNEL 4 d\n@1 V31 r4\nq:\nc8 r8 d4 e4 r1 /q/\n",
         true},
        {waves + ".TRACK 0 t\n.CHANNEL 1 a\n@0 V31 c4 d4 e4 ^FO 20 f1 g1 a1 b1\ntop:\nc1 /top/\n",
         false},
        {waves + ".TRACK 0 t\n.CHANNEL 1 a\n@0 V31 c4 d4 e4\n.CHANNEL 2 b\n@1 V31 c2 d2 e2 f4\n",
         false},
        // a channel looping every 6 ticks while another plays a long intro: a loop start may
        // come only from a channel whose own loop is not yet known
        {waves + ".TRACK 0 t\n.CHANNEL 1 a\n@0 V31\ntop:\nc64 d64 /top/\n.CHANNEL 2 b\n@1 V31 " +
             Repeated("c4 d4 e4 f4 ", 12) + "\nx:\ng1 /x/\n",
         true},
        // ends in its first tick, which shares its clock with the driver's first writes
        {waves + ".TRACK 0 t\n.CHANNEL 1 a\n@0 V31\n", false},
    };
    for (const Case& c : cases) {
        SongView song = testing::CompileSong(c.mml);
        for (const auto& [loops, seconds] :
             {std::pair{2, 60.0}, {1, 60.0}, {3, 60.0}, {2, 4.3}, {1, 2.0}, {2, 0.4}}) {
            const uint64_t limit = static_cast<uint64_t>(seconds * kChipClock);
            const SongPlan plan = PlanTrack(song, 0, loops, limit);
            VgmWriter apart;
            const VgmRun apartRun = RenderVgm(song, 0, plan, limit, apart);
            const std::vector<uint8_t> expected = apart.Finish(apartRun.endClock, "t");
            if (seconds == 60.0) {
                EXPECT_EQ(apartRun.loopClock.has_value(), c.looped) << c.mml;
            }

            VgmWriter inMemory;
            VgmRun run;
            bool oneRun = false;
            const SongPlan onePlan = PlanVgm(song, 0, loops, limit, inMemory, run, oneRun);
            // A limit that stops a channel before its loop shows may need a run of its own.
            if (!plan.limited) {
                EXPECT_TRUE(oneRun) << c.mml << " loops " << loops << " seconds " << seconds;
            }
            if (!oneRun) continue;
            EXPECT_EQ(onePlan.runTicks, plan.runTicks) << c.mml;
            EXPECT_EQ(onePlan.endTick, plan.endTick) << c.mml;
            EXPECT_EQ(onePlan.loopTick, plan.loopTick) << c.mml;
            EXPECT_EQ(onePlan.loopTicks, plan.loopTicks) << c.mml;
            EXPECT_EQ(onePlan.ClockAt(onePlan.endTick), plan.ClockAt(plan.endTick)) << c.mml;
            EXPECT_EQ(onePlan.warnings.size(), plan.warnings.size()) << c.mml;
            EXPECT_EQ(run.loopClock, apartRun.loopClock) << c.mml;
            EXPECT_EQ(run.endClock, apartRun.endClock) << c.mml;
            EXPECT_EQ(inMemory.Finish(run.endClock, "t"), expected)
                << c.mml << " loops " << loops << " seconds " << seconds;

            BufferTarget target;
            VgmWriter streamed(target);
            VgmRun streamedRun;
            PlanVgm(song, 0, loops, limit, streamed, streamedRun, oneRun);
            EXPECT_TRUE(oneRun);
            const std::vector<uint8_t> header = streamed.Finish(streamedRun.endClock, "t");
            ASSERT_EQ(header.size(), 0x100u);
            ASSERT_EQ(target.bytes.size(), expected.size());
            std::copy(header.begin(), header.end(), target.bytes.begin());
            EXPECT_EQ(target.bytes, expected) << c.mml;
            if (streamedRun.loopClock) {
                EXPECT_EQ(target.splices, 1);
            }
        }
    }
}

} // namespace
} // namespace plinkfold::play
