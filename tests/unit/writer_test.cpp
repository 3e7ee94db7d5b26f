// The output writer: the text forms of labels, byte lines and references, the byte count,
// the split into the second file and the 16K stop; the file sink that puts files into place
// only when the run has succeeded.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "output/sink.h"
#include "output/writer.h"
#include "temp_dir.h"

namespace plinkfold {
namespace {

using testing::TempDir;

std::string byteLine(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\t\t.db\t\t$%02x\n", v & 0xFF);
    return buf;
}

std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// The writer on a sink of the given kind, with the console it reports to.
template <class Sink> class WriterFixture : public ::testing::Test {
  protected:
    void bytes(int n, int value = 0x10) {
        for (int i = 0; i < n; ++i)
            out.OutputByteCode(value);
    }

    std::string console_text;
    Console console{&console_text};
    Reporter report{console, false, false};
    Sink sink;
    OutputWriter out{sink, report, std::nullopt};
};

// The writer on files in memory.
class WriterTest : public WriterFixture<MemoryOutputSink> {
  protected:
    OutputWriter& opened() {
        EXPECT_TRUE(out.open(first));
        return out;
    }
    std::string text(const std::string& name) const {
        const std::string* t = sink.file(name);
        return t == nullptr ? "(none)" : *t;
    }

    std::string first = "song.asm", second = "song2.asm";
};

TEST_F(WriterTest, TextForms) {
    struct Case {
        const char* what;
        void (*write)(OutputWriter&);
        const char* plain;
        const char* prefixed; // with the prefix "song"
        int counted;
    };
    const Case cases[] = {
        {"label", [](OutputWriter& w) { w.OutputLabel("TEMPO"); }, "TEMPO:", "song_TEMPO:", 0},
        {"label line", [](OutputWriter& w) { w.OutputLabelCR("WAVE_TAB"); }, "WAVE_TAB:\n",
         "song_WAVE_TAB:\n", 0},
        {"index label", [](OutputWriter& w) { w.OutputLabelCR("TRACK_IX"); }, "TRACK_IX:\n",
         "song_TRACK_IX:\n", 0},
        {"reference", [](OutputWriter& w) { w.OutputReference("Channel000"); },
         "\t\t.db\t\tLOW(Channel000)\n\t\t.db\t\tHIGH(Channel000)\n",
         "\t\t.db\t\tLOW(song_Channel000)\n\t\t.db\t\tHIGH(song_Channel000)\n", 2},
        {"byte 240", [](OutputWriter& w) { w.OutputByteCode(240); }, "\t\t.db\t\t$f0\n",
         "\t\t.db\t\t$f0\n", 1},
        {"byte 10", [](OutputWriter& w) { w.OutputByteCode(10); }, "\t\t.db\t\t$0a\n",
         "\t\t.db\t\t$0a\n", 1},
        {"byte 0", [](OutputWriter& w) { w.OutputByteCode(0); }, "\t\t.db\t\t$00\n",
         "\t\t.db\t\t$00\n", 1},
        {"byte 256", [](OutputWriter& w) { w.OutputByteCode(256); }, "\t\t.db\t\t$00\n",
         "\t\t.db\t\t$00\n", 1},
        {"byte -1", [](OutputWriter& w) { w.OutputByteCode(-1); }, "\t\t.db\t\t$ff\n",
         "\t\t.db\t\t$ff\n", 1},
        {"byte 0x1ab", [](OutputWriter& w) { w.OutputByteCode(0x1ab); }, "\t\t.db\t\t$ab\n",
         "\t\t.db\t\t$ab\n", 1},
        {"own words", [](OutputWriter& w) { w.write(";x\n"); }, ";x\n", ";x\n", 0},
        {"own data line counted", [](OutputWriter& w) { w.dataLine("\t.db\t$01\n"); },
         "\t.db\t$01\n", "\t.db\t$01\n", 1},
    };
    for (bool withPrefix : {false, true}) {
        for (const Case& c : cases) {
            MemoryOutputSink files;
            OutputWriter w(files, report,
                           withPrefix ? std::optional<std::string>("song") : std::nullopt);
            ASSERT_TRUE(w.open(first));
            c.write(w);
            EXPECT_EQ(*files.file(first), withPrefix ? c.prefixed : c.plain) << c.what;
            EXPECT_EQ(w.outBytes(), c.counted) << c.what;
            w.close();
        }
    }
    EXPECT_EQ(console_text, "");
}

TEST_F(WriterTest, PrefixedLabel) {
    EXPECT_EQ(out.prefixed("TRACK_IX"), "TRACK_IX");
    OutputWriter withPrefix(sink, report, "abc");
    EXPECT_EQ(withPrefix.prefixed("TRACK_IX"), "abc_TRACK_IX");
}

TEST_F(WriterTest, OnePageHolds8192Bytes) {
    opened();
    bytes(8192);
    EXPECT_EQ(out.outBytes(), 8192);
    EXPECT_FALSE(out.outputName2());
    out.OutputLabelCR("after"); // labels do not count
    out.close();
    EXPECT_EQ(text(first), repeated(byteLine(0x10), 8192) + "after:\n");
    EXPECT_EQ(sink.file(second), nullptr);
    EXPECT_EQ(console_text, "");
}

TEST_F(WriterTest, The8193rdByteOpensTheSecondFile) {
    opened();
    bytes(8192);
    out.OutputLabelCR("here"); // a label before the byte stays in the first file
    EXPECT_FALSE(out.outputName2());
    out.OutputByteCode(0xaa);
    EXPECT_EQ(console_text, "Page Overflow: Breaking File!\nNew File: [" + second + "]\n");
    ASSERT_TRUE(out.outputName2());
    EXPECT_EQ(*out.outputName2(), second);
    EXPECT_EQ(out.outBytes(), 1);
    EXPECT_EQ(text(first), repeated(byteLine(0x10), 8192) + "here:\n");
    out.write(";end\n");
    out.close();
    EXPECT_EQ(text(second), byteLine(0xaa) + ";end\n");
}

TEST_F(WriterTest, ReferenceDividedByTheSplit) {
    opened();
    bytes(8191);
    out.OutputReference("Channel000");
    out.close();
    EXPECT_EQ(text(first), repeated(byteLine(0x10), 8191) + "\t\t.db\t\tLOW(Channel000)\n");
    EXPECT_EQ(text(second), "\t\t.db\t\tHIGH(Channel000)\n");
}

TEST_F(WriterTest, AWordLineCountsTwoBytes) {
    opened();
    bytes(8191);
    out.dataLine("\t\t.dw\t\tTEMPO\n", 2); // does not fit the last byte of the page
    EXPECT_EQ(text(first), repeated(byteLine(0x10), 8191));
    EXPECT_EQ(text(second), "\t\t.dw\t\tTEMPO\n");
    EXPECT_EQ(out.outBytes(), 2);
}

TEST_F(WriterTest, TwoFullPagesFitAndOneMoreByteStops) {
    opened();
    bytes(8192);
    bytes(8191, 0x20);
    out.OutputByteCode(0x21);
    EXPECT_EQ(out.outBytes(), 8192);
    console_text.clear();
    try {
        out.OutputByteCode(0x30);
        ADD_FAILURE() << "no stop";
    } catch (const StopCompile& stop) {
        EXPECT_EQ(stop.reason, StopCompile::Reason::OutputLimit);
    }
    EXPECT_EQ(console_text, "Output Exceeds 16K Limit! Aborting!\n");
    EXPECT_EQ(text(first), repeated(byteLine(0x10), 8192));
    EXPECT_EQ(text(second), repeated(byteLine(0x20), 8191) + byteLine(0x21));
}

TEST_F(WriterTest, OpeningResetsTheCount) {
    opened();
    bytes(100);
    opened();
    bytes(8192);
    EXPECT_FALSE(out.outputName2());
}

// The writer on files on disk.
class FileWriterTest : public WriterFixture<FileOutputSink> {
  protected:
    TempDir dir;
    std::string first = dir.at("song.asm"), second = dir.at("song2.asm");
};

TEST_F(FileWriterTest, FilesAppearOnlyWhenCommitted) {
    dir.write("song.asm", "previous\n");
    ASSERT_TRUE(out.open(first));
    bytes(8193);
    out.write(";end\n");
    out.close();
    EXPECT_EQ(TempDir::read(first), "previous\n");
    EXPECT_FALSE(std::filesystem::exists(second));
    EXPECT_EQ(sink.commit(), CommitResult::Committed);
    EXPECT_EQ(TempDir::read(first), repeated(byteLine(0x10), 8192));
    EXPECT_EQ(TempDir::read(second), byteLine(0x10) + ";end\n");
    EXPECT_EQ(dir.names().size(), 2u);
}

TEST_F(FileWriterTest, FilesNotCommittedLeaveNothing) {
    dir.write("song.asm", "previous\n");
    {
        FileOutputSink dropped;
        OutputWriter w(dropped, report, std::nullopt);
        ASSERT_TRUE(w.open(first));
        w.OutputByteCode(1);
        w.close();
    }
    EXPECT_EQ(TempDir::read(first), "previous\n");
    EXPECT_EQ(dir.names().size(), 1u);
}

TEST_F(FileWriterTest, SecondFileCannotBeOpened) {
    std::filesystem::create_directory(second);
    ASSERT_TRUE(out.open(first));
    bytes(8192);
    EXPECT_THROW(out.OutputByteCode(1), StopCompile);
    EXPECT_EQ(console_text, "Page Overflow: Breaking File!\nNew File: [" + second +
                                "]\nError Opening Output [" + second +
                                "]\nReason: Is a directory\n");
}

TEST_F(FileWriterTest, SecondFileWouldOverwriteTheInput) {
    dir.write("song2.asm", "source\n");
    ASSERT_TRUE(out.open(first));
    sink.protect(second);
    bytes(8192);
    EXPECT_THROW(out.OutputByteCode(1), StopCompile);
    EXPECT_EQ(console_text, "Page Overflow: Breaking File!\nNew File: [" + second +
                                "]\nError: Output [" + second + "] would overwrite the input\n");
    EXPECT_EQ(TempDir::read(second), "source\n");
}

TEST_F(FileWriterTest, WriteErrorOfADeviceFailsTheFile) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ASSERT_TRUE(out.open("/dev/full"));
    out.OutputByteCode(1); // written in place, buffered: the error comes when it is closed
    EXPECT_THROW(out.close(), StopCompile);
    EXPECT_EQ(console_text, "Error Writing [/dev/full]\nReason: No space left on device\n");
}

TEST_F(FileWriterTest, OpenFailsForAFolder) {
    EXPECT_FALSE(out.open(dir.at("")));
}

} // namespace
} // namespace plinkfold
