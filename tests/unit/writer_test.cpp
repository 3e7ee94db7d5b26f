// The output writer: the text forms of labels, byte lines and references, the byte count,
// the split into the second file and the 16K stop; the file sink that puts files into place
// only when the run has succeeded.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "output/sink.h"
#include "output/writer.h"
#include "temp_dir.h"

namespace plinkfold {
namespace {

using testing::TempDir;

// Gives the line a test expects for one data byte. The mask keeps the low eight bits, so -1 gives
// $ff; without it, a negative value would print as eight hex digits.
std::string ByteLine(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\t\t.db\t\t$%02x\n", v & 0xFF);
    return buf;
}

std::string Repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// The writer on a sink of the given kind, with the console it reports to.
template <class Sink> class WriterFixture : public ::testing::Test {
  protected:
    // Sends the bytes one call at a time, so the writer meets the page limit at the exact byte
    // that passes it.
    void Bytes(int n, int value = 0x10) {
        for (int i = 0; i < n; ++i)
            out.OutputByteCode(value);
    }

    // Members are built in the order they are declared, and each of console, report and out takes
    // ones above it, so this order must stay.
    std::string consoleText;
    Console console{&consoleText};
    Reporter report{console, false, false};
    Sink sink;
    OutputWriter out{sink, report, std::nullopt};
};

// The writer on files in memory.
class WriterTest : public WriterFixture<MemoryOutputSink> {
  protected:
    // Uses EXPECT_TRUE because the ASSERT macros return without a value and do not compile in a
    // function that returns one. A failed open is reported, and the test goes on.
    OutputWriter& Opened() {
        EXPECT_TRUE(out.Open(first));
        return out;
    }
    // A name the sink does not know gives a null pointer; the marker text turns that into a
    // readable mismatch in the comparison.
    std::string Text(const std::string& name) const {
        const std::string* t = sink.File(name);
        return t == nullptr ? "(none)" : *t;
    }

    std::string first = "song.asm", second = "song2.asm";
};

// Runs each case twice, without and with a prefix, on a new sink and writer, so the count starts
// at zero and the file holds only that case's text. The prefix changes labels and references but
// not byte lines or comments.
TEST_F(WriterTest, TextForms) {
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain function pointer, so a case can reach
        // only the writer it is handed.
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
        {"comment", [](OutputWriter& w) { w.Comment(";x\n"); }, ";x\n", ";x\n", 0},
        {"table byte counted", [](OutputWriter& w) { w.TableByte(1, ByteStyle::Table); },
         "\t.db\t$01\n", "\t.db\t$01\n", 1},
    };
    for (bool withPrefix : {false, true}) {
        for (const Case& c : cases) {
            MemoryOutputSink files;
            OutputWriter w(files, report,
                           withPrefix ? std::optional<std::string>("song") : std::nullopt);
            ASSERT_TRUE(w.Open(first));
            c.write(w);
            // The text is read before Close(), so the memory sink has to show a line as soon as it
            // is written.
            EXPECT_EQ(*files.File(first), withPrefix ? c.prefixed : c.plain) << c.what;
            EXPECT_EQ(w.OutBytes(), c.counted) << c.what;
            w.Close();
        }
    }
    EXPECT_EQ(consoleText, "");
}

TEST_F(WriterTest, PrefixedLabel) {
    EXPECT_EQ(out.Prefixed("TRACK_IX"), "TRACK_IX");
    OutputWriter withPrefix(sink, report, "abc");
    EXPECT_EQ(withPrefix.Prefixed("TRACK_IX"), "abc_TRACK_IX");
}

// The page may be filled to its last byte: at exactly 8192 the writer stays in the first file, and
// the second is not even created. Only a further counted byte causes the split.
TEST_F(WriterTest, OnePageHolds8192Bytes) {
    Opened();
    Bytes(8192);
    EXPECT_EQ(out.OutBytes(), 8192);
    EXPECT_FALSE(out.OutputName2());
    out.OutputLabelCR("after"); // labels do not count
    out.Close();
    EXPECT_EQ(Text(first), Repeated(ByteLine(0x10), 8192) + "after:\n");
    EXPECT_EQ(sink.File(second), nullptr);
    EXPECT_EQ(consoleText, "");
}

TEST_F(WriterTest, The8193rdByteOpensTheSecondFile) {
    Opened();
    Bytes(8192);
    out.OutputLabelCR("here"); // a label before the byte stays in the first file
    EXPECT_FALSE(out.OutputName2());
    out.OutputByteCode(0xaa);
    EXPECT_EQ(consoleText, "Page Overflow: Breaking File!\nNew File: [" + second + "]\n");
    ASSERT_TRUE(out.OutputName2());
    EXPECT_EQ(*out.OutputName2(), second);
    // OutBytes() counts the bytes of the current file, not of the run: after 8193 bytes it is 1.
    EXPECT_EQ(out.OutBytes(), 1);
    EXPECT_EQ(Text(first), Repeated(ByteLine(0x10), 8192) + "here:\n");
    out.Comment(";end\n");
    out.Close();
    EXPECT_EQ(Text(second), ByteLine(0xaa) + ";end\n");
}

// A reference is two separate byte lines, so the page can end between them: after 8191 bytes the
// LOW line is number 8192 and stays, and the HIGH line is number 8193 and opens the second file.
TEST_F(WriterTest, ReferenceDividedByTheSplit) {
    Opened();
    Bytes(8191);
    out.OutputReference("Channel000");
    out.Close();
    EXPECT_EQ(Text(first), Repeated(ByteLine(0x10), 8191) + "\t\t.db\t\tLOW(Channel000)\n");
    EXPECT_EQ(Text(second), "\t\t.db\t\tHIGH(Channel000)\n");
}

// Unlike a reference, a word is one line and cannot be divided. With 8191 bytes written, two more
// would make 8193, so the whole line moves to the second file and the first stays one byte short.
TEST_F(WriterTest, AWordLineCountsTwoBytes) {
    Opened();
    Bytes(8191);
    out.Word("TEMPO"); // does not fit the last byte of the page
    EXPECT_EQ(Text(first), Repeated(ByteLine(0x10), 8191));
    EXPECT_EQ(Text(second), "\t\t.dw\t\tTEMPO\n");
    EXPECT_EQ(out.OutBytes(), 2);
}

// Two pages hold 8192 + 8191 + 1 = 16384 bytes. The next byte stops the run and must reach neither
// file; the different values 0x20, 0x21 and 0x30 show which byte landed where.
TEST_F(WriterTest, TwoFullPagesFitAndOneMoreByteStops) {
    Opened();
    Bytes(8192);
    Bytes(8191, 0x20);
    out.OutputByteCode(0x21);
    EXPECT_EQ(out.OutBytes(), 8192);
    // Drops the messages of the split, so that the later check sees only the message of the stop.
    consoleText.clear();
    // The exception is caught by hand because its reason is checked too, not only its type.
    try {
        out.OutputByteCode(0x30);
        ADD_FAILURE() << "no stop";
    } catch (const StopCompile& stop) {
        EXPECT_EQ(stop.reason, StopCompile::Reason::OutputLimit);
    }
    EXPECT_EQ(consoleText, "Output Exceeds 16K Limit! Aborting!\n");
    EXPECT_EQ(Text(first), Repeated(ByteLine(0x10), 8192));
    EXPECT_EQ(Text(second), Repeated(ByteLine(0x20), 8191) + ByteLine(0x21));
}

// If the 100 bytes before the second Open() still counted, the total would be 8292 and a second
// file would be opened.
TEST_F(WriterTest, OpeningResetsTheCount) {
    Opened();
    Bytes(100);
    Opened();
    Bytes(8192);
    EXPECT_FALSE(out.OutputName2());
}

// Where the parser stands, as the test sets it.
struct FixedPlace : PositionSource {
    std::optional<SourcePosition> CurrentPosition() const override {
        return PositionOf(CurrentPlace());
    }
    // The place points at this object's own file name, so the object must outlive the use of any
    // place it returned. Only the column changes during a test, which marks the statement a byte
    // came from.
    SourcePlace CurrentPlace() const override { return {&file, 3, column, 1}; }
    std::string file = "a.mml";
    long column = 1;
};

// A data statement as a statement sink is told of it, or as the image keeps it.
struct Told {
    std::string file;
    int64_t number;
    ByteStyle style;
    uint32_t source, line, column;
    // Compares all members, so two lists are equal only if file, number, style and position agree
    // entry by entry.
    bool operator==(const Told&) const = default;
};

// Keeps what it is told; data bytes come one by one (StatementSink's own DataBytes()).
struct Recorder : StatementSink {
    void Statement(const ImageFile& file, const ImageItem& item) override {
        told.push_back(
            {file.name, item.number, item.byteStyle, item.source, item.line, item.column});
    }
    std::vector<Told> told;
};

// A run that keeps no statements tells its sink the data bytes straight away, a note's bytes
// at once: the sink is told of what a run keeping its statements keeps, also where the bytes
// of a note meet the end of the page.
TEST(WriterToldBytes, TellsWhatAKeepingRunKeeps) {
    // Three bytes follow these, two of a note and one of a table. From 0 there is no split; from
    // 8190 the table byte is number 8193, from 8191 the note's second byte is, and from 8192 its
    // first.
    for (const int before : {0, 8190, 8191, 8192}) {
        SCOPED_TRACE(before);
        // Writes the same statements with the writer set up by `setUp`.
        auto write = [before](auto setUp, std::string& console) {
            Console c{&console};
            Reporter report{c, false, false};
            ImageOnlySink sink;
            FixedPlace place;
            OutputWriter w(sink, report, std::nullopt);
            // The set-up runs before the source is set and the file is opened, so its settings
            // hold from the first byte.
            setUp(w);
            w.SetSource(&place);
            EXPECT_TRUE(w.Open("song.asm"));
            for (int i = 0; i < before; ++i)
                w.OutputByteCode(i);
            place.column = 5;
            // 0x1aa is wider than a byte; the statement is expected to hold 0xaa, so the masking
            // must happen before the sink is told.
            const int note[] = {0x1aa, 0xbb};
            w.OutputByteCodes(note);
            place.column = 7;
            w.TableByte(0xcc, ByteStyle::Table);
            // An empty list of bytes must add no statement; the expected count of before + 3 would
            // show one.
            w.OutputByteCodes({});
            w.Close();
            return w.TakeImage();
        };
        std::string toldConsole, keptConsole;
        Recorder recorder;
        const SongImage toldImage = write(
            [&](OutputWriter& w) {
                w.SetKeepStatements(false);
                w.SetStatementSink(&recorder);
            },
            toldConsole);
        // The run to compare with changes no setting, so it relies on the writer keeping its
        // statements by default.
        const SongImage kept = write([](OutputWriter&) {}, keptConsole);
        std::vector<Told> keptItems;
        for (const ImageFile& f : kept.files)
            for (const ImageItem& item : f.items)
                keptItems.push_back(
                    {f.name, item.number, item.byteStyle, item.source, item.line, item.column});
        EXPECT_EQ(recorder.told.size(), static_cast<size_t>(before) + 3);
        EXPECT_TRUE(recorder.told == keptItems);
        EXPECT_EQ(toldConsole, keptConsole);
        // Stops here if the numbers of files differ, since the loop below uses one index for both
        // images.
        ASSERT_EQ(toldImage.files.size(), kept.files.size());
        for (size_t i = 0; i < kept.files.size(); ++i) {
            EXPECT_EQ(toldImage.files[i].size, kept.files[i].size);
            EXPECT_EQ(toldImage.files[i].sources, kept.files[i].sources);
        }
        // Guards the reads from the end: with fewer than three entries, the unsigned size() - 3
        // would wrap to a huge index.
        ASSERT_GE(keptItems.size(), 3u);
        const Told last = keptItems.back();
        EXPECT_EQ(last.number, 0xcc);
        EXPECT_EQ(last.style, ByteStyle::Table);
        EXPECT_EQ(last.column, 7u);
        EXPECT_EQ(keptItems[keptItems.size() - 3].number, 0xaa);
        EXPECT_EQ(keptItems[keptItems.size() - 3].column, 5u);
        // The byte that passes the page opens the second file, within a note too.
        auto fileOf = [before](int k) { return before + k > 8192 ? "song2.asm" : "song.asm"; };
        // The k-th of the three last bytes is number before + k of the run. With before = 8191,
        // the first is number 8192 and stays in song.asm, while the second is number 8193 and goes
        // to song2.asm.
        EXPECT_EQ(kept.files.size(), before + 3 > 8192 ? 2u : 1u);
        EXPECT_EQ(keptItems[keptItems.size() - 3].file, fileOf(1));
        EXPECT_EQ(keptItems[keptItems.size() - 2].file, fileOf(2));
        EXPECT_EQ(last.file, fileOf(3));
    }
}

// The writer on files on disk.
class FileWriterTest : public WriterFixture<FileOutputSink> {
  protected:
    // Must stand before the two names, which are made from it while the members are built.
    TempDir dir;
    std::string first = dir.At("song.asm"), second = dir.At("song2.asm");
};

TEST_F(FileWriterTest, FilesAppearOnlyWhenCommitted) {
    dir.Write("song.asm", "previous\n");
    ASSERT_TRUE(out.Open(first));
    Bytes(8193);
    out.Comment(";end\n");
    out.Close();
    // Close() leaves the targets as they were: the old text is still there and the second file
    // does not exist. Only Commit() changes them, and the two names at the end show that no
    // temporary file is left.
    EXPECT_EQ(TempDir::Read(first), "previous\n");
    EXPECT_FALSE(std::filesystem::exists(second));
    EXPECT_EQ(sink.Commit(), CommitResult::Committed);
    EXPECT_EQ(TempDir::Read(first), Repeated(ByteLine(0x10), 8192));
    EXPECT_EQ(TempDir::Read(second), ByteLine(0x10) + ";end\n");
    EXPECT_EQ(dir.Names().size(), 2u);
}

TEST_F(FileWriterTest, FilesNotCommittedLeaveNothing) {
    dir.Write("song.asm", "previous\n");
    {
        // The sink is destroyed at the end of this block without a Commit(). It then has to remove
        // its temporary file, so the folder holds only the old song.asm.
        FileOutputSink dropped;
        OutputWriter w(dropped, report, std::nullopt);
        ASSERT_TRUE(w.Open(first));
        w.OutputByteCode(1);
        w.Close();
    }
    EXPECT_EQ(TempDir::Read(first), "previous\n");
    EXPECT_EQ(dir.Names().size(), 1u);
}

TEST_F(FileWriterTest, SecondFileCannotBeOpened) {
    // A folder standing under the second name makes the split fail. The new name is announced
    // before the open is tried, so both messages appear, and the writer throws instead of going on
    // without a file.
    std::filesystem::create_directory(second);
    ASSERT_TRUE(out.Open(first));
    Bytes(8192);
    EXPECT_THROW(out.OutputByteCode(1), StopCompile);
    EXPECT_EQ(consoleText, "Page Overflow: Breaking File!\nNew File: [" + second +
                               "]\nError Opening Output [" + second +
                               "]\nReason: Is a directory\n");
}

TEST_F(FileWriterTest, SecondFileWouldOverwriteTheInput) {
    dir.Write("song2.asm", "source\n");
    ASSERT_TRUE(out.Open(first));
    // The protected path is the name the split will choose. The sink must refuse it when the
    // second file is opened, and the source text must be unchanged afterwards.
    sink.Protect(second);
    Bytes(8192);
    EXPECT_THROW(out.OutputByteCode(1), StopCompile);
    EXPECT_EQ(consoleText, "Page Overflow: Breaking File!\nNew File: [" + second +
                               "]\nError: Output [" + second + "] would overwrite the input\n");
    EXPECT_EQ(TempDir::Read(second), "source\n");
}

TEST_F(FileWriterTest, WriteErrorOfADeviceFailsTheFile) {
    // This device, known from Linux, answers writes with "No space left on device"; systems
    // without it skip the test.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ASSERT_TRUE(out.Open("/dev/full"));
    out.OutputByteCode(1); // written in place, buffered: the error comes when it is closed
    EXPECT_THROW(out.Close(), StopCompile);
    EXPECT_EQ(consoleText, "Error Writing [/dev/full]\nReason: No space left on device\n");
}

// The folder byte for byte: each name with its content.
std::map<std::string, std::string> FolderState(const TempDir& dir) {
    std::map<std::string, std::string> out;
    // A folder has no bytes to read, so it gets a marker, and a file replaced by a folder shows as
    // a difference.
    for (const std::string& name : dir.Names())
        out[name] = std::filesystem::is_regular_file(dir.At(name)) ? TempDir::Read(dir.At(name))
                                                                   : "(folder)";
    return out;
}

// A commit whose second file cannot be put into place once both are written changes
// nothing: its first file is not renamed, or is put back, and no temporary or backup file
// stays.
struct CommitFault {
    const char* what;
    bool firstStood;         // song.asm stood before the run
    void (*fault)(TempDir&); // done between the last write and the commit
    const char* reason;
};

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CommitFaultTest : public WriterFixture<FileOutputSink>,
                        public ::testing::WithParamInterface<CommitFault> {
  protected:
    TempDir dir;
};

TEST_P(CommitFaultTest, ChangesNothing) {
    const CommitFault& c = GetParam();
    if (c.firstStood) dir.Write("song.asm", "old first\n");
    dir.Write("sngInit.c", "old init\n");
    ASSERT_TRUE(out.Open(dir.At("song.asm")));
    Bytes(4);
    out.Close();
    // Opened on the sink directly, after the writer's file, so the commit has two files and this
    // one is the second.
    ASSERT_EQ(sink.Open(dir.At("sngInit.c")), OpenResult::Opened);
    ASSERT_TRUE(sink.Write("new init\n") && sink.Close());
    c.fault(dir);
    // Taken after the fault and before the commit. Temporary files still exist at this point but
    // must be gone after a failed commit, so names with .part are left out of the expected state.
    // erase() returns the next entry, so the loop itself does not advance.
    const auto before = [&] {
        auto state = FolderState(dir);
        for (auto it = state.begin(); it != state.end();)
            it = it->first.find(".part") != std::string::npos ? state.erase(it) : std::next(it);
        return state;
    }();
    EXPECT_EQ(sink.Commit(), CommitResult::Failed) << c.what;
    // The failure must name the second file, though the first one may already have been renamed
    // and put back.
    EXPECT_EQ(sink.FailedName(), dir.At("sngInit.c")) << c.what;
    EXPECT_EQ(sink.Reason(), c.reason) << c.what;
    EXPECT_EQ(FolderState(dir), before) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CommitFaultTest,
    ::testing::Values(CommitFault{"the second target became a folder", true,
                                  [](TempDir& d) {
                                      std::filesystem::remove(d.At("sngInit.c"));
                                      std::filesystem::create_directory(d.At("sngInit.c"));
                                  },
                                  "Is a directory"},
                      // The second rename fails after the first: its temporary file is gone.
                      CommitFault{"the second rename fails", true,
                                  [](TempDir& d) {
                                      // Names() returns a finished list, so removing files does
                                      // not disturb the loop. The rfind() from position 0 tests
                                      // for a prefix: it matches the temporary file of sngInit.c,
                                      // but neither sngInit.c itself nor the files of song.asm.
                                      for (const std::string& name : d.Names())
                                          if (name.rfind("sngInit.c.part", 0) == 0)
                                              std::filesystem::remove(d.At(name));
                                  },
                                  "No such file or directory"},
                      CommitFault{"the second rename fails, the first file is new", false,
                                  [](TempDir& d) {
                                      // The same fault with no song.asm beforehand: there is no
                                      // old file to put back, so undoing the first rename must
                                      // leave that name absent.
                                      for (const std::string& name : d.Names())
                                          if (name.rfind("sngInit.c.part", 0) == 0)
                                              std::filesystem::remove(d.At(name));
                                  },
                                  "No such file or directory"}));

TEST_F(FileWriterTest, OpenFailsForAFolder) {
    // An empty name gives the path of the folder itself. Failing to open the first file is told by
    // the return value, while a failure at the split throws StopCompile.
    EXPECT_FALSE(out.Open(dir.At("")));
}

} // namespace
} // namespace plinkfold
