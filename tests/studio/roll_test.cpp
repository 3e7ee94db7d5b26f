// The piano roll: each channel's notes and rests as the driver model plays them, with the
// source line each was written on, the loop points and the roll's end; its SVG picture, and
// plinkfold-play --roll writing it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>

#include "play/deadline.h"
#include "play/psg.h"
#include "play/roll.h"
#include "studio_fixture.h"

namespace plinkfold::play {
namespace {

using plinkfold::studio::testing::Child;
using plinkfold::studio::testing::Compiled;
using plinkfold::studio::testing::TempDir;

// Line 3 plays a quarter, an eighth rest and a repeated eighth; the channel loops at line 4;
// channel 2 ties a half to a quarter and ends.
const char* const kSong = ".TRACK 0 tune\n"
                          ".CHANNEL 1 lead\n"
                          "  V20 O4 c4 r8 [2 d8 ]\n"
                          "top:\n"
                          "  V10 e4 /top/\n"
                          ".CHANNEL 2 bass\n"
                          "  O2 Q4 c2 & c4 g4\n";

struct Expected {
    uint64_t tick;
    uint32_t length, held;
    int note, volume;
    bool tied;
    long line;
};

void ExpectNotes(const RollChannel& c, const std::vector<Expected>& want) {
    ASSERT_EQ(c.notes.size(), want.size()) << "channel " << c.channel;
    for (size_t i = 0; i < want.size(); ++i) {
        const RollNote& n = c.notes[i];
        const Expected& e = want[i];
        SCOPED_TRACE("channel " + std::to_string(c.channel) + " note " + std::to_string(i));
        EXPECT_EQ(n.tick, e.tick);
        EXPECT_EQ(n.length, e.length);
        EXPECT_EQ(n.held, e.held);
        EXPECT_EQ(n.note, e.note);
        EXPECT_EQ(n.volume, e.volume);
        EXPECT_EQ(n.tied, e.tied);
        ASSERT_TRUE(n.source);
        EXPECT_EQ(n.source->file, "song.mml");
        EXPECT_EQ(n.source->line, e.line);
    }
}

Roll RollOf(const studio::CompiledText& c) {
    const SongPlan plan = PlanTrack(*c.Song(), 0, 1, 600ull * kChipClock);
    return MakeRoll(*c.Song(), 0, plan, &c.Sources());
}

TEST(Roll, NotesRestsVolumesAndTheirLinesAsTheDriverPlaysThem) {
    auto c = Compiled("song.mml", kSong);
    const Roll roll = RollOf(*c);
    ASSERT_EQ(roll.channels.size(), 2u);
    // The lead loops from tick 120 every 48 ticks, the bass ends at 192: the whole track then
    // repeats from 192 every 48, and the roll runs to the end of that first round.
    EXPECT_EQ(roll.channels[0].loopStart, 120u);
    EXPECT_EQ(roll.channels[0].loopLength, 48u);
    EXPECT_EQ(roll.channels[1].endTick, 192u);
    EXPECT_EQ(roll.loopTick, 192u);
    EXPECT_EQ(roll.loopTicks, 48u);
    EXPECT_EQ(roll.endTick, 240u);
    ExpectNotes(roll.channels[0], {{0, 48, 48, 48, 20, false, 3},
                                   {48, 24, 0, -1, 20, false, 3},
                                   {72, 24, 24, 50, 20, false, 3},
                                   {96, 24, 24, 50, 20, false, 3},
                                   {120, 48, 48, 52, 10, false, 5},
                                   {168, 48, 48, 52, 10, false, 5},
                                   {216, 48, 48, 52, 10, false, 5}});
    // Q4 holds half of each note, but a note tied to the next is held through; channel 0's
    // default volume is 8.
    ExpectNotes(roll.channels[1], {{0, 96, 96, 24, 8, false, 7},
                                   {96, 48, 24, 24, 8, true, 7},
                                   {144, 48, 24, 31, 8, false, 7}});
    EXPECT_EQ(roll.channels[1].low, 24);
    EXPECT_EQ(roll.channels[1].high, 31);
    EXPECT_EQ(RollNoteName(roll.channels[1].notes[2]), "G2");
}

// A note is silent when the chip gets it at output level 0 all along: at V0, or under an
// envelope that stays at level 0; one whose envelope starts at 0 and rises is heard.
TEST(Roll, NotesTheChipGetsAtLevelZeroAreSilent) {
    auto c = Compiled("song.mml", ".ENVELOPE\n"
                                  ".ADSR 0 mute\n"
                                  "  L 0 R 0\n"
                                  ".ADSR 1 swell\n"
                                  "  L 0 D 20,1024\n"
                                  ".TRACK 0 tune\n"
                                  ".CHANNEL 1 lead\n"
                                  "  V31 O4 c4 @E0 d4 @E1 e4 @E0 V0 f4 r4\n");
    const Roll roll = RollOf(*c);
    ASSERT_EQ(roll.channels.size(), 1u);
    const std::vector<RollNote>& notes = roll.channels[0].notes;
    ASSERT_EQ(notes.size(), 5u);
    const bool want[] = {false, true, false, true, false};
    for (size_t i = 0; i < notes.size(); ++i)
        EXPECT_EQ(notes[i].Silent(), want[i]) << "note " << i;
    EXPECT_EQ(notes[1].volume, 31); // silent by its envelope, not its V
}

size_t Count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = s.find(what, at)) != std::string::npos; at += what.size())
        ++n;
    return n;
}

TEST(Roll, ARunOutOfTimeEndsThePlanAndTheRollWhereItStopped) {
    auto c = Compiled("song.mml", kSong);
    const uint64_t limit = 600ull * kChipClock;
    // In time: the same plan and roll as a run without a deadline.
    Deadline generous(std::chrono::hours(1));
    const PlannedRoll whole = PlanWithRoll(*c->Song(), 0, 1, limit, &c->Sources(), &generous);
    const SongPlan free = PlanTrack(*c->Song(), 0, 1, limit);
    EXPECT_FALSE(whole.plan.timeCut);
    EXPECT_EQ(whole.plan.endTick, free.endTick);
    EXPECT_EQ(whole.plan.loopTick, free.loopTick);
    EXPECT_FALSE(whole.roll.cutTick);

    // A song that plays for the whole plan, with no time at all: the run stops at one of
    // the deadline's first looks at the clock, and the plan and the roll end there.
    const auto busy = Compiled("busy.mml", ".TRACK 0 busy\n.CHANNEL 1 a\n  [255 [255 c64 ]]\n");
    Deadline none(std::chrono::seconds(0));
    const PlannedRoll cut = PlanWithRoll(*busy->Song(), 0, 1, limit, &busy->Sources(), &none);
    ASSERT_TRUE(cut.plan.timeCut);
    const uint64_t at = *cut.plan.timeCut;
    EXPECT_GT(at, 0u);
    EXPECT_EQ(at, cut.plan.runTicks);
    EXPECT_EQ(cut.plan.endTick, at);
    EXPECT_TRUE(cut.plan.limited);
    EXPECT_FALSE(cut.plan.loopTick);
    EXPECT_EQ(cut.roll.endTick, at);
    EXPECT_EQ(cut.roll.cutTick, at);
    ASSERT_EQ(cut.roll.channels.size(), 1u);
    ASSERT_FALSE(cut.roll.channels[0].notes.empty());
    EXPECT_LT(cut.roll.channels[0].notes.back().tick, at);
    // The clocks up to the cut are the song's own.
    const SongPlan busyFree = PlanTrack(*busy->Song(), 0, 1, limit);
    EXPECT_EQ(cut.plan.ClockAt(at), busyFree.ClockAt(at));
}

TEST(Roll, SvgHasALaneAChannelWithItsNotesRestsAndMarks) {
    auto c = Compiled("song.mml", kSong);
    const std::string svg = RollSvg(RollOf(*c));
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
    EXPECT_NE(svg.find(">1 lead</text>"), std::string::npos);
    EXPECT_NE(svg.find(">2 bass</text>"), std::string::npos);
    EXPECT_EQ(Count(svg, "<title>"), 9u); // one for each note that sounds
    EXPECT_NE(svg.find("<title>C4, 48 ticks, V20, song.mml:3</title>"), std::string::npos);
    EXPECT_EQ(Count(svg, "fill=\"#5b6272\""), 1u); // the rest
    EXPECT_NE(svg.find(">loop 48</text>"), std::string::npos);
    EXPECT_NE(svg.find(">end</text>"), std::string::npos);
    EXPECT_NE(svg.find("the whole track repeats from tick 192 every 48"), std::string::npos);
    EXPECT_EQ(Count(svg, "<polyline"), 2u); // a volume line a lane
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

// Every label fits in the picture: a short sub-track's title and the "end" beside its lane's
// last note stand wholly inside its width (each letter given 0.6 of the font's size, the
// average width of DejaVu Sans).
TEST(Roll, SvgIsWideEnoughForItsLabels) {
    auto c = Compiled("sfx.mml", ".SUBTRACK 0 sfx_blip_with_a_long_name\n"
                                 ".CHANNEL 5 blip\n"
                                 "  V24 O5 c16\n");
    const std::string svg = RollSvg(RollOf(*c));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(svg, m, std::regex(R"re(^<svg [^>]* width="(\d+)")re")));
    const double width = std::stod(m[1].str());
    const std::regex text(R"re(<text x="([\d.]+)"[^>]*?(?:font-size="(\d+)")?>([^<]*)</text>)re");
    size_t labels = 0;
    bool end = false;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator();
         ++it) {
        const double x = std::stod((*it)[1].str());
        const double size = (*it)[2].matched ? std::stod((*it)[2].str()) : 11;
        const std::string label = (*it)[3].str();
        end = end || label == "end";
        EXPECT_LE(x + 0.6 * size * static_cast<double>(label.size()), width)
            << label << " at " << x << " in " << width;
        ++labels;
    }
    EXPECT_TRUE(end) << svg;
    EXPECT_GE(labels, 3u) << svg; // the title, the lane's name, its end
}

TEST(Roll, PlayerWritesTheRollOfAnMmlSourceAndNoWav) {
    TempDir dir;
    dir.Write("song.mml", kSong);
    // The bass plays at the default volume on purpose: its warning is not this test's.
    Child play(PLINKFOLD_PLAY_BIN, {"-Wno-default-volume", "--roll", "roll.svg", "song.mml"},
               dir.At(""));
    ASSERT_EQ(play.Wait(), 0) << play.Out() << play.Err();
    EXPECT_EQ(play.Out(), "wrote roll.svg: track 0\n");
    EXPECT_FALSE(std::filesystem::exists(dir.At("song.wav")));
    // The same picture as the studio's, source lines included.
    EXPECT_EQ(TempDir::Read(dir.At("roll.svg")), RollSvg(RollOf(*Compiled("song.mml", kSong))));
}

} // namespace
} // namespace plinkfold::play
