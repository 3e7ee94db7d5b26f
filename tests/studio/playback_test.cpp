// What the studio plays and exports: the preview player's own rendering, a piece at a time,
// from any tick, with channels muted on the way to the chip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "play/render.h"
#include "studio/playback.h"
#include "studio_fixture.h"

namespace plinkfold::studio {
namespace {

using play::kChipClock;
using play::RegWrite;
using testing::Child;
using testing::Compiled;
using testing::TempDir;

class Writes : public play::RegisterSink {
  public:
    void Write(const RegWrite& w) override { got.push_back(w); }
    std::vector<RegWrite> got;
};

TEST(MuteFilter, AMutedVoiceKeepsOnlyItsDirectOutputBitAndGetsItsControlBack) {
    Writes out;
    MuteFilter f(out, 0b10); // channel 2, voice 1
    const std::vector<RegWrite> in = {{0, 0, 1},    {0, 4, 0x40}, {0, 6, 17},  {0, 4, 0x9F},
                                      {1, 2, 0x34}, {2, 0, 0},    {2, 4, 0x9A}};
    for (const RegWrite& w : in)
        f.Write(w);
    f.SetMuted(0b01, 5); // voice 1 back, voice 0 muted
    const std::vector<RegWrite> want = {
        {0, 0, 1},
        {0, 4, 0x40},
        {0, 6, 17},
        {0, 4, 0x00},
        {1, 2, 0x34},
        {2, 0, 0},
        {2, 4, 0x9A},
        // voice 0 off, voice 1 with its last control, then the selection as it was
        {5, 0, 0},
        {5, 4, 0x00},
        {5, 0, 1},
        {5, 4, 0x9F},
        {5, 0, 0}};
    EXPECT_EQ(out.got, want);
}

const char* const kTwoVoices = ".TRACK 0 t\n"
                               ".CHANNEL 0\n  T150\n"
                               ".CHANNEL 1 a\n  V28 O4 c4 e4 g4 > c4\n"
                               ".CHANNEL 2 b\n  V24 O2 c2 g2\n";
// The same song with channel 1 resting all along.
const char* const kSecondVoiceOnly = ".TRACK 0 t\n"
                                     ".CHANNEL 0\n  T150\n"
                                     ".CHANNEL 1 a\n  V28 O4 r4 r4 r4 > r4\n"
                                     ".CHANNEL 2 b\n  V24 O2 c2 g2\n";
constexpr uint32_t kRate = 48000;

// Every piece of a playback, in pieces of the sizes given (round and round).
std::vector<float> PlayAll(Playback& p, std::vector<uint32_t> sizes, ChannelMask muted,
                           std::vector<std::pair<uint32_t, uint64_t>>* marks = nullptr) {
    std::vector<float> all;
    for (size_t i = 0; i < 100000; ++i) {
        Chunk c = p.Next(sizes[i % sizes.size()], muted);
        if (marks != nullptr)
            for (auto [frame, tick] : c.marks)
                marks->emplace_back(static_cast<uint32_t>(all.size() / 2 + frame), tick);
        all.insert(all.end(), c.frames.begin(), c.frames.end());
        if (c.ended) break;
    }
    return all;
}

TEST(Playback, PiecesMakeTheRenderOfThePreviewPlayer) {
    auto c = Compiled("song.mml", kTwoVoices);
    Playback p(c, 0, 0, false, kRate, 0);
    std::vector<std::pair<uint32_t, uint64_t>> marks;
    const std::vector<float> pieces = PlayAll(p, {1000, 333, 4096, 64}, 0, &marks);
    const uint64_t end = c->Track(0)->plan.ClockAt(c->Track(0)->roll.endTick);
    EXPECT_EQ(pieces, play::RenderFrames(*c->Song(), 0, end, kRate));
    // A mark at the start of every tick, at the frame where the tick starts.
    ASSERT_EQ(marks.size(), c->Track(0)->roll.endTick);
    for (size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i].second, i);
        EXPECT_EQ(marks[i].first, c->Track(0)->plan.ClockAt(i) * kRate / kChipClock);
    }
}

TEST(Playback, AMutedChannelIsLeftOutOfTheMix) {
    auto both = Compiled("song.mml", kTwoVoices);
    auto second = Compiled("song.mml", kSecondVoiceOnly);
    Playback muted(both, 0, 0, false, kRate, 0b01);
    Playback alone(second, 0, 0, false, kRate, 0);
    const std::vector<float> a = PlayAll(muted, {4800}, 0b01);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, PlayAll(alone, {4800}, 0));
    // Everything muted is silence; unmuted again, the sound comes back with the next piece.
    Playback p(both, 0, 0, false, kRate, 0b11);
    const Chunk silent = p.Next(4800, 0b11);
    EXPECT_TRUE(
        std::all_of(silent.frames.begin(), silent.frames.end(), [](float f) { return f == 0.0f; }));
    const Chunk back = p.Next(4800, 0);
    EXPECT_TRUE(std::any_of(back.frames.begin(), back.frames.end(),
                            [](float f) { return std::fabs(f) > 0.01f; }));
}

TEST(Playback, StartsAtTheTickAskedForAndLoopsOrStops) {
    auto c = Compiled("song.mml", kTwoVoices); // ends at tick 192
    Playback from(c, 0, 96, false, kRate, 0);
    std::vector<std::pair<uint32_t, uint64_t>> marks;
    PlayAll(from, {2000}, 0, &marks);
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(marks.front(), (std::pair<uint32_t, uint64_t>{0, 96}));
    EXPECT_EQ(marks.back().second, 191u);

    // With the loop on, a song that ends starts again from its start.
    Playback looped(c, 0, 96, true, kRate, 0);
    std::vector<uint64_t> ticks;
    for (int i = 0; i < 60; ++i) {
        Chunk piece = looped.Next(4800, 0);
        ASSERT_FALSE(piece.ended);
        for (auto [frame, tick] : piece.marks)
            ticks.push_back(tick);
    }
    auto restart = std::find(ticks.begin(), ticks.end(), 0u);
    ASSERT_NE(restart, ticks.end());
    EXPECT_EQ(*(restart - 1), 192u); // the tick that reads the end
    EXPECT_EQ(*(restart + 1), 1u);
}

TEST(Playback, ALoopingTrackGoesRoundTheRollsLoop) {
    auto c = Compiled("song.mml", ".TRACK 0 t\n.CHANNEL 1 a\n  c4\nx:\n  d4 e4 /x/\n");
    ASSERT_EQ(c->Track(0)->roll.loopTick, 48u);
    ASSERT_EQ(c->Track(0)->roll.loopTicks, 96u);
    Playback p(c, 0, 0, true, 8000, 0);
    uint64_t highest = 0, count = 0;
    for (int i = 0; i < 40; ++i)
        for (auto [frame, tick] : p.Next(4000, 0).marks) {
            highest = std::max(highest, tick);
            ++count;
        }
    EXPECT_GT(count, 400u);   // played on well past the roll's end at 144...
    EXPECT_EQ(highest, 143u); // ...with the cursor inside it
}

TEST(Export, WavAndVgmAreTheFilesOfThePreviewPlayer) {
    TempDir dir;
    const std::string song = ".TRACK 0 t\n.CHANNEL 1 a\n  V28 c4 e4\nx:\n  g4 /x/\n"
                             ".CHANNEL 2 b\n  O2 c2\n";
    dir.Write("song.mml", song);
    Child play(PLINKFOLD_PLAY_BIN, {"--vgm", "song.vgm", "song.mml"}, dir.At(""));
    ASSERT_EQ(play.Wait(), 0) << play.Err();
    auto c = Compiled(dir.At("song.mml"), song);
    const auto wav = ExportWav(*c, 0, 0);
    EXPECT_EQ(std::string(wav.begin(), wav.end()), TempDir::Read(dir.At("song.wav")));
    const auto vgm = ExportVgm(*c, 0, 0, "song.mml");
    EXPECT_EQ(std::string(vgm.begin(), vgm.end()), TempDir::Read(dir.At("song.vgm")));
    // Channel 2 muted: its voice is never switched on in the VGM.
    const auto quiet = ExportVgm(*c, 0, 0b10, "song.mml");
    EXPECT_NE(quiet, vgm);
    EXPECT_EQ(quiet.size(), vgm.size());
}

} // namespace
} // namespace plinkfold::studio
