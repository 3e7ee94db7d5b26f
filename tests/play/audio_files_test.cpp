// The WAV and VGM files, read back and checked field by field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../unit/temp_dir.h"
#include "play/output_file.h"
#include "play/vgm_writer.h"
#include "play/wav_writer.h"
#include "vgm_reader.h"

namespace plinkfold::play {
namespace {

using plinkfold::testing::TempDir;

uint32_t Le32(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<uint8_t>(b.at(at + i));
    return v;
}

uint16_t Le16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b.at(at)) | static_cast<uint8_t>(b.at(at + 1))
                                                                      << 8);
}

TEST(WavWriter, WritesStereo16BitPcm) {
    TempDir dir;
    const std::string path = dir.At("song.wav");
    // Frames (left, right) and the 16-bit samples they must become: scaled by 32767,
    // rounded, clipped at full scale.
    const std::vector<float> first = {0.0f, 0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.5f, -2.0f};
    const std::vector<float> second = {0.25f,         -0.25f, 0.4f / 32767, 0.6f / 32767,
                                       -0.6f / 32767, 0.999f, -1e-9f,       100.0f};
    const std::vector<int16_t> expected = {0,    0,     16384, -16384, 32767, -32767, 32767, -32767,
                                           8192, -8192, 0,     1,      -1,    32734,  0,     32767};
    WavWriter w;
    ASSERT_TRUE(w.Open(path, 22050, expected.size() / 2)) << w.Error();
    ASSERT_TRUE(w.Write(first.data(), first.size() / 2));
    ASSERT_TRUE(w.Write(second.data(), second.size() / 2));
    EXPECT_EQ(w.FramesWritten(), 8u);
    ASSERT_TRUE(w.Commit()) << w.Error();
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"song.wav"}); // no temporary left

    const std::string b = TempDir::Read(path);
    ASSERT_EQ(b.size(), 44 + expected.size() * 2);
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    EXPECT_EQ(Le32(b, 4), b.size() - 8);
    EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le32(b, 16), 16u);    // fmt chunk size
    EXPECT_EQ(Le16(b, 20), 1);      // PCM
    EXPECT_EQ(Le16(b, 22), 2);      // channels
    EXPECT_EQ(Le32(b, 24), 22050u); // frames per second
    EXPECT_EQ(Le32(b, 28), 22050u * 4);
    EXPECT_EQ(Le16(b, 32), 4); // bytes per frame
    EXPECT_EQ(Le16(b, 34), 16);
    EXPECT_EQ(b.substr(36, 4), "data");
    EXPECT_EQ(Le32(b, 40), expected.size() * 2);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(static_cast<int16_t>(Le16(b, 44 + 2 * i)), expected[i]) << "sample " << i;
}

TEST(WavWriter, EverySampleOfABlockIsRoundedAndClippedAlike) {
    // Samples across the range and past it, the products that fall on a half, NaN and the
    // infinities, in a block of odd length: each must come out as the float product, rounded
    // half away from zero, whichever part of the block it stands in.
    std::vector<float> samples;
    uint32_t x = 7;
    for (int i = 0; i < 600; ++i) {
        x = x * 1664525 + 1013904223;
        samples.push_back(static_cast<float>(x >> 8) / static_cast<float>(1 << 23) * 2.4f - 1.2f);
    }
    int halves = 0;
    for (int k = -300; k < 300; ++k) {
        const float v = (static_cast<float>(k) + 0.5f) / 32767.0f;
        samples.push_back(v);
        if (v * 32767.0f == static_cast<float>(k) + 0.5f) ++halves;
    }
    ASSERT_GT(halves, 0); // the fixture holds true halves
    for (float v : {std::nanf(""), -std::nanf(""), 1.0f / 0.0f, -1.0f / 0.0f, 0.0f, -0.0f, 1.0f,
                    -1.0f, 0.5f / 32767, -0.5f / 32767})
        samples.push_back(v);
    samples.push_back(0.125f); // an odd count of samples
    auto expected = [](float v) {
        if (std::isnan(v)) return int16_t{0};
        return static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
    };
    const size_t frames = samples.size() / 2;
    // Blocks starting anywhere, their lengths leaving every remainder of a vector's width.
    for (size_t start : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{7}}) {
        WavBytes wav(44100);
        wav.Write(samples.data() + 2 * start, frames - start);
        const std::vector<uint8_t> bytes = wav.Take();
        ASSERT_EQ(bytes.size(), 44 + (frames - start) * 4);
        for (size_t i = 2 * start; i < 2 * frames; ++i) {
            const size_t at = 44 + 2 * (i - 2 * start);
            const auto got = static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8);
            ASSERT_EQ(got, expected(samples[i])) << "sample " << i << ": " << samples[i];
        }
    }
}

TEST(WavWriter, FramesGivenInAnyPiecesMakeTheFileBuiltInMemory) {
    // Pieces of one frame, of odd lengths and of more than a block the file goes out in, so
    // that the pieces and the blocks end in every way against each other.
    std::vector<float> frames;
    for (int i = 0; i < 2 * 300011; ++i)
        frames.push_back(static_cast<float>(i % 2001 - 1000) / 1000.0f);
    const size_t count = frames.size() / 2;
    WavBytes memory(32000);
    memory.Write(frames.data(), count);
    const std::vector<uint8_t> whole = memory.Take();
    TempDir dir;
    WavWriter w;
    ASSERT_TRUE(w.Open(dir.At("take.wav"), 32000, count)) << w.Error();
    const size_t pieces[] = {1, 32757, 3, 32768, 40000, 7, 100000};
    size_t at = 0;
    for (size_t k = 0; at < count; ++k) {
        const size_t n = std::min(pieces[k % std::size(pieces)], count - at);
        ASSERT_TRUE(w.Write(frames.data() + 2 * at, n)) << w.Error();
        at += n;
    }
    ASSERT_TRUE(w.Commit()) << w.Error();
    const std::string file = TempDir::Read(dir.At("take.wav"));
    EXPECT_TRUE(file == std::string(whole.begin(), whole.end()));
    EXPECT_EQ(file.size(), whole.size());
}

TEST(WavWriter, OpenFailsInAMissingFolder) {
    TempDir dir;
    WavWriter w;
    EXPECT_FALSE(w.Open(dir.At("no/such/folder/song.wav"), 44100, 0));
    EXPECT_FALSE(w.Error().empty());
    EXPECT_FALSE(w.Commit());
    EXPECT_TRUE(dir.Names().empty());
}

TEST(WavWriter, OnlyCommitReplacesTheTarget) {
    TempDir dir;
    const std::string path = dir.Write("song.wav", "an older file");
    const std::vector<float> frames(2000, 0.25f);
    {
        WavWriter w;
        ASSERT_TRUE(w.Open(path, 44100, frames.size() / 2));
        ASSERT_TRUE(w.Write(frames.data(), frames.size() / 2));
        // destroyed without commit(): a failed render
    }
    EXPECT_EQ(TempDir::Read(path), "an older file");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"song.wav"});

    WavWriter w;
    ASSERT_TRUE(w.Open(path, 44100, frames.size() / 2));
    EXPECT_EQ(TempDir::Read(path), "an older file"); // untouched until the commit
    ASSERT_TRUE(w.Write(frames.data(), frames.size() / 2));
    ASSERT_TRUE(w.Commit()) << w.Error();
    EXPECT_EQ(TempDir::Read(path).size(), 44 + frames.size() * 2);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"song.wav"});
}

TEST(Vgm, SampleOfAClockIsRounded) {
    struct Case {
        uint64_t clock, sample;
    };
    // 81.17 chip clocks to a sample: 40 clocks is 0.49 of one, 41 is 0.51, 121 is 1.49.
    for (Case c : {Case{0, 0}, Case{40, 0}, Case{41, 1}, Case{81, 1}, Case{121, 1}, Case{122, 2},
                   Case{3579545, 44100}, Case{3579545ull * 3600, 158760000}}) {
        EXPECT_EQ(VgmSampleAt(c.clock), c.sample) << "clock " << c.clock;
    }
}

struct Decoded {
    std::vector<uint8_t> bytes;
    testing::VgmFile file;
};

Decoded FinishAndRead(VgmWriter& w, uint64_t endClock, const std::string& title) {
    Decoded d;
    d.bytes = w.Finish(endClock, title);
    std::string error;
    EXPECT_TRUE(testing::ReadVgm(d.bytes, d.file, error)) << error;
    return d;
}

TEST(Vgm, WritesArriveAtTheirSamplesWithTheLoop) {
    const uint64_t second = kChipClock;
    const uint64_t loop = 200000;
    const std::vector<RegWrite> writes = {
        {0, 0, 0},
        {0, 1, 0xFF},
        {0, 4, 0x9F}, // three writes at one clock
        {100, 2, 0x55},
        {59659, 2, 0x01},  // one 60 Hz frame later
        {199999, 3, 0x02}, // the same sample as the loop, but before it
        {loop, 4, 0x80},   // the first command of the loop
        {loop, 5, 0xEE},
        {loop + 10 * second, 0, 5}, // a gap of 441000 samples
        {loop + 10 * second + 71591, 7, 0x9F},
        {loop + 12 * second + 17, 4, 0x00},
    };
    const uint64_t endClock = loop + 14 * second;
    VgmWriter w;
    for (const RegWrite& r : writes) {
        if (r.clock == loop && r.reg == 4) w.MarkLoop(loop); // marked as its time comes
        w.Write(r);
    }
    Decoded d = FinishAndRead(w, endClock, "Title");
    const testing::VgmFile& f = d.file;

    ASSERT_EQ(f.writes.size(), writes.size());
    for (size_t i = 0; i < writes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.writes[i].reg, writes[i].reg);
        EXPECT_EQ(f.writes[i].value, writes[i].value);
        EXPECT_EQ(f.writes[i].sample, VgmSampleAt(writes[i].clock));
    }
    EXPECT_EQ(f.endSample, VgmSampleAt(endClock));
    EXPECT_EQ(f.totalSamples, VgmSampleAt(endClock));
    ASSERT_TRUE(f.loopSample.has_value());
    EXPECT_EQ(*f.loopSample, VgmSampleAt(loop));
    EXPECT_EQ(f.loopWriteIndex, 6u);
    EXPECT_EQ(f.loopSamples, VgmSampleAt(endClock) - VgmSampleAt(loop));

    EXPECT_EQ(f.eofOffset, d.bytes.size() - 4);
    EXPECT_EQ(f.version, 0x161u);
    EXPECT_EQ(f.clock, 3579545u);
    EXPECT_EQ(f.dataStart, 0x100u);
}

TEST(Vgm, WithoutALoopTheLoopFieldsAreZero) {
    VgmWriter plain;
    plain.Write({1000, 4, 0x9F});
    VgmWriter atTheEnd; // a loop that would have no length is left out
    atTheEnd.Write({1000, 4, 0x9F});
    atTheEnd.MarkLoop(50000);
    for (VgmWriter* w : {&plain, &atTheEnd}) {
        Decoded d = FinishAndRead(*w, 50000, "");
        EXPECT_FALSE(d.file.loopSample.has_value());
        EXPECT_EQ(d.file.loopSamples, 0u);
        EXPECT_EQ(d.file.totalSamples, VgmSampleAt(50000));
    }
}

TEST(Vgm, PositionsDoNotDriftOverALongSong) {
    // A minute of writes about 1001 clocks apart: 12.33 samples, so rounding each gap on its
    // own would lose a third of a sample a write.
    VgmWriter w;
    std::vector<uint64_t> clocks;
    for (uint64_t k = 0; k < 200000; ++k) {
        uint64_t clock = k * 1001 + k % 5;
        clocks.push_back(clock);
        w.Write({clock, 2, static_cast<uint8_t>(k)});
        w.Write({clock, 3, static_cast<uint8_t>(k >> 8 & 0x0F)});
    }
    const uint64_t endClock = clocks.back() + 5000;
    Decoded d = FinishAndRead(w, endClock, "long");
    ASSERT_EQ(d.file.writes.size(), 2 * clocks.size());
    for (size_t i = 0; i < clocks.size(); ++i)
        ASSERT_EQ(d.file.writes[2 * i + 1].sample, VgmSampleAt(clocks[i])) << "write " << i;
    EXPECT_EQ(d.file.writes.back().sample, VgmSampleAt(clocks.back()));
    EXPECT_EQ(d.file.totalSamples, VgmSampleAt(endClock));
}

TEST(Vgm, AStreamedFileIsTheOneBuiltInMemory) {
    // Writes enough for many drained blocks, a loop marked at the clock of writes already
    // given (the driver's first writes, at clock 0), and the header put in place at the end.
    struct Appended : VgmWriter::Target {
        bool Write(const uint8_t* bytes, size_t size) override {
            all.insert(all.end(), bytes, bytes + size);
            return true;
        }
        bool Splice(uint64_t, uint64_t, const uint8_t*, size_t) override { return false; }
        std::vector<uint8_t> all;
    } target;
    std::vector<uint8_t>& streamed = target.all;
    VgmWriter memory;
    VgmWriter stream(target);
    for (VgmWriter* w : {&memory, &stream}) {
        w->Write({0, 1, 0xFF});
        w->Write({0, 0, 2});
        w->MarkLoop(0);
        for (uint64_t k = 1; k < 100000; ++k)
            w->Write({k * 777, 2, static_cast<uint8_t>(k)});
    }
    const std::vector<uint8_t> whole = memory.Finish(100000 * 777, "t");
    const std::vector<uint8_t> header = stream.Finish(100000 * 777, "t");
    ASSERT_EQ(header.size(), 0x100u);
    ASSERT_EQ(streamed.size(), whole.size());
    std::copy(header.begin(), header.end(), streamed.begin());
    EXPECT_EQ(streamed, whole);
    Decoded d;
    std::string error;
    ASSERT_TRUE(testing::ReadVgm(whole, d.file, error)) << error;
    EXPECT_EQ(d.file.loopWriteIndex, 0u); // the loop goes before the writes at its clock
}

TEST(Vgm, AStoppedDrainFailsTheFile) {
    struct Refused : VgmWriter::Target {
        bool Write(const uint8_t*, size_t) override { return false; }
        bool Splice(uint64_t, uint64_t, const uint8_t*, size_t) override { return false; }
    } target;
    VgmWriter w(target);
    for (uint64_t k = 0; k < 100000; ++k)
        w.Write({k * 100, 2, 0});
    EXPECT_TRUE(w.Finish(1 << 24, "").empty());
    EXPECT_FALSE(w.Ok());
    EXPECT_FALSE(w.TooLarge());
}

TEST(Vgm, TagCarriesTitleSystemAndConverter) {
    struct Case {
        std::string title, decoded;
    };
    const Case cases[] = {
        {"Forest", "Forest"},
        {"Stage 1 \xE2\x80\x94 \xE6\x98\x9F\xE3\x81\xAE\xE6\xB5\xB7 \xF0\x9F\x8E\xB5",
         "Stage 1 \xE2\x80\x94 \xE6\x98\x9F\xE3\x81\xAE\xE6\xB5\xB7 \xF0\x9F\x8E\xB5"},
        {"a\xFF"
         "b\xC3",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"}, // not UTF-8: U+FFFD
    };
    for (const Case& c : cases) {
        VgmWriter w;
        w.Write({0, 0, 0});
        Decoded d = FinishAndRead(w, 1000, c.title);
        ASSERT_EQ(d.file.gd3.size(), 11u);
        EXPECT_EQ(d.file.gd3[0], c.decoded);
        EXPECT_EQ(d.file.gd3[4], "PC Engine");
        EXPECT_EQ(d.file.gd3[9], "plinkfold");
        for (size_t i : {1, 2, 3, 5, 6, 7, 8, 10})
            EXPECT_EQ(d.file.gd3[i], "") << "string " << i;
        EXPECT_EQ(d.file.eofOffset, d.bytes.size() - 4);
    }
}

TEST(Vgm, ReaderRejectsOtherCommands) {
    VgmWriter w;
    w.Write({0, 0, 0});
    std::vector<uint8_t> bytes = w.Finish(100, "");
    ASSERT_EQ(bytes.at(0x100), 0xB9);
    bytes[0x100] = 0x50; // a command of another chip
    testing::VgmFile f;
    std::string error;
    EXPECT_FALSE(testing::ReadVgm(bytes, f, error));
}

TEST(Vgm, FileIsWrittenWhole) {
    TempDir dir;
    const std::string path = dir.Write("song.vgm", "an older file");
    const std::vector<uint8_t> bytes = {'V', 'g', 'm', ' ', 0, 1, 2, 255};
    std::string error;
    ASSERT_TRUE(WriteOutputFile(path, bytes, error)) << error;
    EXPECT_EQ(TempDir::Read(path), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"song.vgm"});

    EXPECT_FALSE(WriteOutputFile(dir.At("missing/song.vgm"), bytes, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"song.vgm"});
}

} // namespace
} // namespace plinkfold::play
