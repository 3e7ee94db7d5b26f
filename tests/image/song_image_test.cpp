// Songs compiled by the compiler and read back: the image resolves, and its bytes are the
// song's channel data and tables at the addresses its labels give.
#include <gtest/gtest.h>

#include "compile/program.h"
#include "image/image.h"
#include "scratch_dir.h"
#include "song_files.h"

namespace plinkfold::image {
namespace {

// The compiler run on the options and the file `name` of `dir`, sngInit.c written there too.
int Compile(const ScratchDir& dir, std::vector<std::string> args, const std::string& name) {
    std::string text;
    Console console(&text);
    Settings settings;
    settings.initFolder = dir.Path();
    args.push_back(dir.At(name));
    return Program(console, settings).Run(args);
}

std::vector<uint8_t> BytesAt(const Image& img, int64_t address, size_t n) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < n; ++i)
        out.push_back(img.ByteAt(static_cast<uint32_t>(address + i)).value_or(0xEE));
    return out;
}

int64_t AddressOf(const Image& img, const char* name) {
    const Symbol* s = img.Find(name);
    EXPECT_NE(s, nullptr) << name;
    return s == nullptr ? -1 : s->value;
}

TEST(SongImage, TracksChannelsAndJumpsResolveToTheirData) {
    ScratchDir dir;
    dir.Write("song.mml", ".TRACK\n.CHANNEL 1\nloop:\ncd/loop/\n");
    ASSERT_EQ(Compile(dir, {"-s"}, "song.mml"), 0);
    Image img = LoadSongImageFromInit(dir.At("sngInit.c"));
    ASSERT_TRUE(img.Ok()) << Describe(img.ProblemList()[0]);

    int64_t trackIx = AddressOf(img, "TRACK_IX");
    int64_t track = AddressOf(img, "Track000");
    int64_t ch0 = AddressOf(img, "Channel000");
    int64_t ch1 = AddressOf(img, "Channel001");
    int64_t loop = AddressOf(img, "loop");
    EXPECT_EQ(img.WordAt(static_cast<uint32_t>(trackIx)), track);
    EXPECT_EQ(img.ByteAt(static_cast<uint32_t>(track)), 0x01); // channel mask: channel 1
    EXPECT_EQ(img.WordAt(static_cast<uint32_t>(track + 1)), ch1);
    EXPECT_EQ(ch0, 0x8000);
    EXPECT_EQ(BytesAt(img, ch0, 8),
              (std::vector<uint8_t>{0xD4, 0xDD, 0xFF, 0xD0, 0x00, 0xDC, 0x08, 0xF1}));
    EXPECT_EQ(BytesAt(img, ch1, 3), (std::vector<uint8_t>{0xF0, static_cast<uint8_t>(ch0 & 0xFF),
                                                          static_cast<uint8_t>(ch0 >> 8)}));
    EXPECT_EQ(loop, ch1 + 3);
    EXPECT_EQ(BytesAt(img, loop, 8),
              (std::vector<uint8_t>{0x10, 0x30, 0x30, 0x30, 0xEF, static_cast<uint8_t>(loop & 0xFF),
                                    static_cast<uint8_t>(loop >> 8), 0xFF}));
    EXPECT_EQ(img.Find("TEMPO")->value, 0);
    EXPECT_EQ(img.Find("_sngBank1")->bank, 9);
}

TEST(SongImage, AJumpToALabelNoLineDefinesDoesNotResolve) {
    ScratchDir dir;
    dir.Write("song.mml", ".TRACK\n.CHANNEL 1\nc/nowhere/\n");
    ASSERT_EQ(Compile(dir, {"-s"}, "song.mml"), 0);
    Image img = LoadSongImageFromInit(dir.At("sngInit.c"));
    ASSERT_EQ(img.ProblemList().size(), 2u);
    EXPECT_EQ(Describe(img.ProblemList()[0]),
              dir.At("song.asm:17: undefined: LOW() names \"nowhere\", which is not defined"));
}

TEST(SongImage, ASplitSongContinuesInTheNextBank) {
    ScratchDir dir;
    // 4200 notes of two bytes each: the channel runs from the first file into the second.
    std::string notes;
    for (int i = 0; i < 4200; ++i)
        notes += (i % 100 == 99) ? "c\n" : "c";
    dir.Write("song.mml", ".TRACK\n.CHANNEL 1\n" + notes + "\n");
    ASSERT_EQ(Compile(dir, {"-s", "-b20"}, "song.mml"), 0);
    Image img = LoadSongImageFromInit(dir.At("sngInit.c"));
    ASSERT_TRUE(img.Ok()) << Describe(img.ProblemList()[0]);
    ASSERT_EQ(img.Segments().size(), 2u);
    EXPECT_EQ(img.Segments()[0].bytes.size(), 8192u);
    EXPECT_EQ(img.Segments()[0].bank, 20);
    EXPECT_EQ(img.Segments()[1].bank, 21);
    const Symbol* trackIx = img.Find("TRACK_IX");
    EXPECT_EQ(trackIx->bank, 21);
    int64_t track = AddressOf(img, "Track000");
    EXPECT_GE(track, 0xA000);
    EXPECT_EQ(img.WordAt(static_cast<uint32_t>(trackIx->value)), track);
    EXPECT_EQ(img.WordAt(static_cast<uint32_t>(track + 1)), AddressOf(img, "Channel001"));
    // The first file fills its page: the channel runs on from $9FFF to $A000 without a gap.
    // Channel 0 and the call take 11 bytes, so a note stands at $9FFF and its length at $A000.
    EXPECT_EQ(img.ByteAt(0x9FFE), 0x30);
    EXPECT_EQ(img.ByteAt(0x9FFF), 0x10);
    EXPECT_EQ(img.ByteAt(0xA000), 0x30);
}

TEST(SongImage, HeaderBlockWordsResolveWithAPrefix) {
    ScratchDir dir;
    dir.Write("song.mml", ".WAVE\n1 2 3\n.TRACK\n.CHANNEL 1\nt120 c\n");
    ASSERT_EQ(Compile(dir, {"-s", "-h=tune"}, "song.mml"), 0);
    Image img = LoadSongImage(dir.At("song.asm"));
    ASSERT_TRUE(img.Ok()) << Describe(img.ProblemList()[0]);
    int64_t hdr = AddressOf(img, "tune_hdr");
    EXPECT_EQ(hdr, 0x8000);
    EXPECT_EQ(img.WordAt(0x8000), AddressOf(img, "tune_TRACK_IX"));
    EXPECT_EQ(img.WordAt(0x8000 + 10), 120);                            // .dw tune_TEMPO
    EXPECT_EQ(img.WordAt(0x8000 + 12), 1);                              // .dw tune_N_WAVES
    EXPECT_EQ(img.WordAt(0x8000 + 14), AddressOf(img, "tune_Wave000")); // WAVE_BASE
    EXPECT_EQ(BytesAt(img, AddressOf(img, "tune_Wave000"), 4), (std::vector<uint8_t>{1, 2, 3, 0}));
}

} // namespace
} // namespace plinkfold::image
