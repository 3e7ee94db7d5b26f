// What the player writes and where: frames in fixed blocks whatever the register traffic, a
// WAV file that holds exactly the frames its header names, and each kind of output name.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "../unit/temp_dir.h"
#include "play/output_file.h"
#include "play/render.h"
#include "play/song_plan.h"
#include "play/wav_writer.h"
#include "song_fixture.h"

namespace plinkfold::play {
namespace {

using plinkfold::testing::TempDir;
namespace fs = std::filesystem;

struct Blocks {
    std::vector<size_t> sizes;
    std::vector<float> frames;
};

Blocks RenderInBlocks(const SongView& song, const SongPlan& plan, uint64_t end, uint32_t rate) {
    Blocks b;
    auto keep = [&](const float* f, size_t n) {
        b.sizes.push_back(n);
        b.frames.insert(b.frames.end(), f, f + 2 * n);
        return true;
    };
    EXPECT_TRUE(RenderBlocks(song, 0, plan, end, rate, keep));
    return b;
}

TEST(RenderBlocks, ALongSilenceComesInFixedBlocks) {
    // 69 s without a register write, then a note: the frames still come a block at a time.
    SongView song = testing::CompileSong(".TRACK 0 t\n.CHANNEL 1 a\nT35 V31 O4 c4 [20 r1 ] c4\n");
    SongPlan plan = PlanTrack(song, 0, 2, 600ull * kChipClock);
    const uint64_t end = RenderEndClock(plan, 600ull * kChipClock);
    ASSERT_FALSE(plan.loops);
    const uint32_t rate = 44100;
    Blocks b = RenderInBlocks(song, plan, end, rate);
    ASSERT_GT(b.sizes.size(), 90u);
    for (size_t i = 0; i + 1 < b.sizes.size(); ++i)
        ASSERT_EQ(b.sizes[i], kRenderBlockFrames) << "block " << i;
    EXPECT_LE(b.sizes.back(), kRenderBlockFrames);
    EXPECT_EQ(b.frames.size() / 2, FramesUntil(end, rate));
    // the note after the silence is there, at the end
    const auto last = testing::Side(b.frames, 0, b.frames.size() / 2 - rate / 10);
    EXPECT_GT(testing::Rms(last), 0.01);
}

TEST(RenderBlocks, BlocksHoldTheSameFramesAsARenderIntoMemory) {
    SongView song =
        testing::CompileSong(".WAVE 0 s\n31 31 31 31 31 31 31 31 31 31 31 31 31 31 31 31\n"
                             ".TRACK 0 t\n.CHANNEL 1 a\nT150 @0 V31 O4 c8 d8 e8 f8 g2 r4 c1\n"
                             ".CHANNEL 2 b\n@0 V20 O3 ^SC2 ^ST0 c1 c1\n");
    SongPlan plan = PlanTrack(song, 0, 2, 60ull * kChipClock);
    const uint64_t end = RenderEndClock(plan, 60ull * kChipClock);
    for (uint32_t rate : {8000u, 44100u, 384000u}) {
        Blocks b = RenderInBlocks(song, plan, end, rate);
        EXPECT_EQ(b.frames, RenderFrames(song, 0, end, rate)) << rate << " Hz";
    }
}

TEST(WavWriter, HoldsExactlyTheFramesItsHeaderNames) {
    TempDir dir;
    const std::vector<float> frames(20, 0.5f);
    {
        WavWriter w; // fewer frames than declared: never committed
        ASSERT_TRUE(w.Open(dir.At("short.wav"), 8000, 11));
        ASSERT_TRUE(w.Write(frames.data(), 10));
        EXPECT_FALSE(w.Commit());
        EXPECT_NE(w.Error().find("10 frames written of the 11"), std::string::npos) << w.Error();
    }
    {
        WavWriter w; // more than declared
        ASSERT_TRUE(w.Open(dir.At("long.wav"), 8000, 9));
        EXPECT_FALSE(w.Write(frames.data(), 10));
        EXPECT_FALSE(w.Commit());
    }
    WavWriter tooLong;
    EXPECT_FALSE(tooLong.Open(dir.At("huge.wav"), 8000, kWavMaxFrames + 1));
    EXPECT_NE(tooLong.Error().find("too long for a WAV file"), std::string::npos);
    EXPECT_TRUE(dir.Names().empty());
}

bool IsLink(const std::string& p) {
    return fs::is_symlink(fs::symlink_status(p));
}

TEST(OutputFile, EachKindOfNameIsWrittenWithoutReplacingWhatIsNotAFile) {
    TempDir dir;
    const std::vector<uint8_t> bytes = {'n', 'e', 'w'};
    std::string error;
    // A new name and a regular file: written whole.
    ASSERT_TRUE(WriteOutputFile(dir.At("new.wav"), bytes, error)) << error;
    EXPECT_EQ(TempDir::Read(dir.At("new.wav")), "new");
    dir.Write("old.wav", "an older take");
    ASSERT_TRUE(WriteOutputFile(dir.At("old.wav"), bytes, error)) << error;
    EXPECT_EQ(TempDir::Read(dir.At("old.wav")), "new");
    // A link to a regular file: the target is written, the link stays.
    dir.Write("real.wav", "an older take");
    fs::create_symlink("real.wav", dir.At("link.wav"));
    ASSERT_TRUE(WriteOutputFile(dir.At("link.wav"), bytes, error)) << error;
    EXPECT_TRUE(IsLink(dir.At("link.wav")));
    EXPECT_EQ(TempDir::Read(dir.At("real.wav")), "new");
    // A link to a device: written in place, through the link.
    fs::create_symlink("/dev/null", dir.At("null.wav"));
    ASSERT_TRUE(WriteOutputFile(dir.At("null.wav"), bytes, error)) << error;
    EXPECT_TRUE(IsLink(dir.At("null.wav")));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // Refused, and left as they are: a folder, a link to nothing.
    fs::create_directory(dir.At("folder.wav"));
    EXPECT_FALSE(WriteOutputFile(dir.At("folder.wav"), bytes, error));
    EXPECT_EQ(error, "cannot write " + dir.At("folder.wav") + ": Is a directory");
    fs::create_symlink("missing/take.wav", dir.At("dangling.wav"));
    EXPECT_FALSE(WriteOutputFile(dir.At("dangling.wav"), bytes, error));
    EXPECT_NE(error.find("a symbolic link to a file that does not exist"), std::string::npos);
    EXPECT_TRUE(IsLink(dir.At("dangling.wav")));
    EXPECT_EQ(dir.Names(),
              (std::vector<std::string>{"dangling.wav", "folder.wav", "link.wav", "new.wav",
                                        "null.wav", "old.wav", "real.wav"}));
}

TEST(OutputFile, SpliceMovesWhatFollowsAlong) {
    // Longer, shorter and as long as what it replaces, at the start, inside and at the end,
    // with a tail far longer than the blocks it moves in.
    TempDir dir;
    std::string tail;
    for (int i = 0; i < 300000; ++i)
        tail += static_cast<char>('a' + i % 26);
    struct Case {
        uint64_t at, replaced;
        std::string with;
    };
    const Case cases[] = {{4, 3, "LONGER BYTES"}, {4, 3, "S"},     {4, 3, "XYZ"},
                          {0, 0, "head"},         {4, 300003, ""}, {7, 300000, "end"}};
    for (const Case& c : cases) {
        const std::string before = "abc-xyz" + tail;
        OutputFile out;
        ASSERT_TRUE(out.Open(dir.At("take.vgm")));
        ASSERT_TRUE(out.CanRewrite());
        ASSERT_TRUE(out.Write(before.data(), before.size()));
        ASSERT_TRUE(out.Splice(c.at, c.replaced, c.with.data(), c.with.size())) << out.Error();
        ASSERT_TRUE(out.Write("!", 1)); // goes on at the end
        ASSERT_TRUE(out.Commit()) << out.Error();
        std::string expected = before;
        expected.replace(c.at, c.replaced, c.with);
        EXPECT_EQ(TempDir::Read(dir.At("take.vgm")), expected + "!") << c.with;
    }
}

TEST(OutputFile, AnExpectedSizeKeepsTheBytesAndTheirLength) {
    // Written over several of the windows sent on to the disk while writing, with the room
    // taken up front fewer, as many or more bytes than are written: the file holds exactly
    // what was written, and none of the room taken past its end.
    TempDir dir;
    std::string bytes;
    for (int i = 0; i < (17 << 20) + 12345; ++i)
        bytes += static_cast<char>(i * 7 % 251);
    for (uint64_t expected : {uint64_t{1} << 20, uint64_t{bytes.size()}, uint64_t{64} << 20}) {
        OutputFile out;
        ASSERT_TRUE(out.Open(dir.At("take.wav")));
        out.Expect(expected);
        for (size_t at = 0; at < bytes.size(); at += 100000)
            ASSERT_TRUE(out.Write(bytes.data() + at, std::min<size_t>(100000, bytes.size() - at)));
        ASSERT_TRUE(out.Commit()) << out.Error();
        EXPECT_EQ(TempDir::Read(dir.At("take.wav")), bytes) << expected;
        struct stat st {};
        ASSERT_EQ(::stat(dir.At("take.wav").c_str(), &st), 0);
        EXPECT_LE(static_cast<uint64_t>(st.st_blocks) * 512, bytes.size() + (1 << 20)) << expected;
    }
}

TEST(OutputFile, AFifoIsWrittenInPlace) {
    TempDir dir;
    const std::string fifo = dir.At("take.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = TempDir::Read(fifo); });
    std::vector<uint8_t> bytes(100000, 'x');
    std::string error;
    const bool written = WriteOutputFile(fifo, bytes, error);
    reader.join();
    ASSERT_TRUE(written) << error;
    EXPECT_EQ(received, std::string(bytes.begin(), bytes.end()));
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"take.wav"});
}

TEST(OutputFile, SameOutputComparesWhereNamesLead) {
    TempDir dir;
    dir.Write("a.wav", "x");
    fs::create_symlink("a.wav", dir.At("link.wav"));
    EXPECT_TRUE(SameOutput("-", "-"));
    EXPECT_FALSE(SameOutput("-", dir.At("a.wav")));
    EXPECT_TRUE(SameOutput(dir.At("a.wav"), dir.At("link.wav")));
    EXPECT_TRUE(SameOutput(dir.At("new.wav"), dir.At("sub/../new.wav")));
    EXPECT_FALSE(SameOutput(dir.At("new.wav"), dir.At("new.vgm")));
}

} // namespace
} // namespace plinkfold::play
