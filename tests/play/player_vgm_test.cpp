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

} // namespace
} // namespace plinkfold::play
