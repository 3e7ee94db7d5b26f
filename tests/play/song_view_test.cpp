// The song's tables as the driver finds them: instruments by place, drums from C, the track
// table, the label prefix.
#include <gtest/gtest.h>

#include "image/image.h"
#include "play/song_view.h"
#include "song_fixture.h"

namespace plinkfold::play {
namespace {

using testing::CompileSong;

// Resolves a label through the linked image's symbols, so expectations follow the addresses the
// linker chose. A missing label fails the test and yields 0, which lets the remaining checks run
// without reading through null.
uint32_t LabelAddress(const SongView& song, const std::string& name) {
    const image::Symbol* s = song.Image().Find(name);
    EXPECT_NE(s, nullptr) << name;
    return s == nullptr ? 0 : static_cast<uint32_t>(s->value);
}

// Entry 0 of the waves, modulations and pitch envelopes has no data while entry 1 has, so place
// and number differ: "full" is wave 1 but takes place 0. Channel 2 is written before channel 1 to
// tell source order from number order.
const char* const kTables = R"(.WAVE 0 empty
.WAVE 1 full
1 2 3
.ENVELOPE
.ADSR 0 quiet
.ADSR 1 loud
L 31744
.MOD 0 nomod
.MOD 1 vib
1 -1
.PITCH 0 nopitch
.PITCH 1 rise
-1 -2
.PERC 0 kit
C: E1
A: N3
.TRACK 0 song
.CHANNEL 2 b
c4
.CHANNEL 1 a
d4
.SUBTRACK 1 fx
.CHANNEL 6 n
e4
)";

TEST(SongView, InstrumentsCountOnlyEntriesTheIndexTablesList) {
    SongView song = CompileSong(kTables);
    // waves, modulation tables and pitch envelopes without data take no place
    EXPECT_EQ(song.Waves(), std::vector<uint32_t>{LabelAddress(song, "full")});
    EXPECT_EQ(song.Modulations(), std::vector<uint32_t>{LabelAddress(song, "vib")});
    EXPECT_EQ(song.PitchEnvelopes(), std::vector<uint32_t>{LabelAddress(song, "rise")});
    // every volume envelope does
    EXPECT_EQ(song.Envelopes(),
              (std::vector<uint32_t>{LabelAddress(song, "quiet"), LabelAddress(song, "loud")}));
    ASSERT_TRUE(song.Drums().has_value());
    // Slots count semitones up from C, so A, nine semitones higher, is slot 9.
    EXPECT_EQ((*song.Drums())[0], LabelAddress(song, "perc003")); // slot 0 is C
    EXPECT_EQ((*song.Drums())[9], LabelAddress(song, "perc000")); // A
}

TEST(SongView, TracksComeFromTheIndexInSourceOrderWithChannelsInNumberOrder) {
    SongView song = CompileSong(kTables);
    ASSERT_EQ(song.Tracks().size(), 2u);
    const TrackEntry& t = song.Tracks()[0];
    EXPECT_EQ(t.name, "song");
    EXPECT_FALSE(t.subTrack);
    // Bit n - 1 stands for channel n: channels 1 and 2 give 0x01 | 0x02.
    EXPECT_EQ(t.mask, 0x03);
    EXPECT_EQ(t.channels[0], LabelAddress(song, "a"));
    EXPECT_EQ(t.channels[1], LabelAddress(song, "b"));
    const TrackEntry& fx = song.Tracks()[1];
    EXPECT_TRUE(fx.subTrack);
    // Channel 6 gives 0x20; the remaining 0x80 is set here and clear in the main track's mask.
    EXPECT_EQ(fx.mask, 0xA0);
    EXPECT_EQ(fx.channels[5], LabelAddress(song, "n"));
    EXPECT_FALSE(fx.channels[0].has_value());
}

TEST(SongView, ASongWithoutInstrumentsHasEmptyTables) {
    SongView song = CompileSong(".TRACK 0 t\n.CHANNEL 1 a\nT90 c4\n");
    EXPECT_TRUE(song.Waves().empty());
    EXPECT_TRUE(song.Envelopes().empty());
    EXPECT_TRUE(song.Modulations().empty());
    EXPECT_TRUE(song.PitchEnvelopes().empty());
    EXPECT_FALSE(song.Drums().has_value());
    EXPECT_EQ(song.Tempo(), 90);
}

TEST(SongView, TheLabelPrefixIsFoundOrTakenAsGiven) {
    // With no read prefix passed, Make has to work it out from the labels; "full" is then found as
    // "tune_full".
    SongView found = CompileSong(kTables, nullptr, std::string("tune"));
    EXPECT_EQ(found.Prefix(), "tune");
    EXPECT_EQ(found.Waves(), std::vector<uint32_t>{LabelAddress(found, "tune_full")});
    EXPECT_EQ(found.Tracks().size(), 2u);
    SongView given = CompileSong(kTables, nullptr, std::string("tune"), std::string("tune"));
    EXPECT_EQ(given.Tracks().size(), 2u);
    // CompileSong turns a failed Make into an exception, so a prefix that matches no label shows
    // up as a throw.
    EXPECT_THROW(CompileSong(kTables, nullptr, std::string("tune"), std::string("other")),
                 std::runtime_error);
}

TEST(SongView, TextThatIsNoSongIsRefusedWithAReason) {
    struct Case {
        const char* text;
        const char* reason;
    };
    // Two index tables are ambiguous without a prefix, and the last text points at a label t that
    // it never defines.
    const Case cases[] = {
        {"hello there\n", "is not a compiled song"},
        {"x:\n\t.db $01\n", "no track index table"},
        {"a_TRACK_IX:\nb_TRACK_IX:\n", "give --prefix"},
        {"TRACK_IX:\n", "empty track index table"},
        {"TRACK_IX:\n\t.db LOW(t)\n\t.db HIGH(t)\n", "does not assemble"},
    };
    for (const Case& c : cases) {
        // These texts go straight to the assembler parser and linker, bypassing the MML compiler.
        std::vector<image::PlacedFile> files;
        files.push_back(
            {image::ParseAsm(c.text, "x.asm"), format::kDefaultBank, format::kFirstOrigin});
        std::string error;
        auto view = SongView::Make(image::LinkSong(std::move(files)), std::nullopt, error);
        EXPECT_FALSE(view.has_value()) << c.text;
        // Matching a fragment leaves the rest of the message free to change.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " -> " << error;
    }
}

} // namespace
} // namespace plinkfold::play
