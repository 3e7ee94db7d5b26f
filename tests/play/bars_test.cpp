// Bar numbers from a song's bar lines: a compile keeps each channel's bar lines, repeats
// counted out, and the ruler numbers ticks from them.
#include <gtest/gtest.h>

#include "compile/compile.h"
#include "input/file_system.h"
#include "play/bars.h"
#include "play/roll.h"

namespace plinkfold::play {
namespace {

TEST(Bars, ACompileKeepsEachChannelsBarLinesWithItsRepeatsCountedOut) {
    MemoryFileSystem files;
    files.Add("song.mml", ".TRACK 0 t\n"
                          ".CHANNEL 1 a\n"
                          "V24 L4 g | [2 c d e f | ] c1 | /x/ c1 |\n"
                          "x:\n"
                          ".CHANNEL 3 b\n"
                          "V24 c1 c1\n"
                          ".TRACK 1 u\n"
                          ".CHANNEL 2 c\n"
                          "V24 c2 || c2 | (missing) c1 |\n");
    Settings settings;
    settings.silent = true;
    CompileResult r = Compile("song.mml", files, settings);
    ASSERT_EQ(r.bars.size(), 2u) << r.diagnostics.Text();
    // After the jump nothing is placed; a || is one bar line; a call that is refused writes
    // nothing and takes no time.
    EXPECT_EQ(r.bars[0].channels[1], (std::vector<uint64_t>{48, 240, 432, 624}));
    EXPECT_TRUE(r.bars[0].channels[3].empty());
    EXPECT_EQ(r.bars[1].channels[2], (std::vector<uint64_t>{96, 192, 384}));
}

TEST(Bars, TheRulerNumbersTicksFromTheBarLinesAndGoesOnWithTheLastBar) {
    auto none = BarRuler::Of(TrackBars{});
    EXPECT_FALSE(none);
    TrackBars bars;
    bars.channels[2] = {48, 240, 432}; // a pickup of a quarter, then bars of 192 ticks
    auto ruler = BarRuler::Of(bars);
    ASSERT_TRUE(ruler);
    EXPECT_EQ(ruler->Text(0), "bar 1");
    EXPECT_EQ(ruler->Text(47), "bar 1 + 47 ticks");
    EXPECT_EQ(ruler->Text(48), "bar 2");
    EXPECT_EQ(ruler->Text(300), "bar 3 + 60 ticks");
    EXPECT_EQ(ruler->Text(432), "bar 4");
    EXPECT_EQ(ruler->Text(624 + 10), "bar 5 + 10 ticks");
    EXPECT_EQ(ruler->StartsUpTo(700), (std::vector<uint64_t>{0, 48, 240, 432, 624}));
}

TEST(Bars, TheRollDrawsAndNumbersTheSongsBars) {
    Roll roll;
    roll.endTick = 300;
    roll.bars = {0, 48, 240}; // a pickup, then a bar of 192 ticks
    const std::string svg = RollSvg(roll);
    // Bar lines at ticks 48 and 240 (110 pixels of lane names, 0.75 a tick), numbered 2 and 3.
    EXPECT_NE(svg.find("<line x1=\"146.0\" y1=\"42\" x2=\"146.0\" y2=\"136\" stroke=\"#485061\"/>"),
              std::string::npos)
        << svg;
    EXPECT_NE(svg.find(">3</text>"), std::string::npos);
    EXPECT_EQ(svg.find(">4</text>"), std::string::npos);
    // Without the song's bars, bars of a whole note: tick 192 is bar 2.
    roll.bars.clear();
    const std::string plain = RollSvg(roll);
    EXPECT_NE(plain.find("<line x1=\"254.0\""), std::string::npos);
    EXPECT_EQ(plain.find("<line x1=\"146.0\" y1=\"42\" x2=\"146.0\" y2=\"136\" stroke=\"#485061\""),
              std::string::npos);
}

} // namespace
} // namespace plinkfold::play
