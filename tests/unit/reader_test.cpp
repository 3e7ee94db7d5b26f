// The line reader and the character stream: which lines carry content, how characters
// come out of a line, the one-character pushback and the signed number reader.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "base/chars.h"
#include "input/file_system.h"
#include "input/source_reader.h"
#include "temp_dir.h"

namespace plinkfold {
namespace {

using testing::TempDir;

// Feeds exact bytes to the line reader and checks what comes out at two levels: whole content
// lines, and single characters or numbers within a line. A source must be opened and a line read
// before characters can be taken, which OpenWith does; ContentLines then walks on to the end, and
// Chars takes a fixed count. Includes are resolved inside the line reading, so those tests compare
// the merged list of lines and the text in consoleText. The fixture is built anew for each test,
// but the cases of one table share its reader. The character class tests at the end need no
// fixture.
class ReaderTest : public ::testing::Test {
  protected:
    // Opens a source holding exactly these bytes and reads its first line.
    SourceReader& OpenWith(std::string_view bytes) {
        // Table tests come here repeatedly with the same name, so the newest bytes must be the
        // ones that Open finds.
        files.Add("src.mml", std::string(bytes));
        EXPECT_TRUE(reader.Open("src.mml"));
        // A case before this one may have left a character in the slot.
        reader.ClearPushback();
        reader.ReadNextLine();
        return reader;
    }

    // Every line ReadNextLine delivers, to the end of the input.
    std::vector<std::string> ContentLines(std::string_view bytes) {
        OpenWith(bytes);
        std::vector<std::string> lines;
        // OpenWith has already read the first line, so the end is tested before a line is taken:
        // empty input gives an empty list, and the first line is not lost.
        while (!reader.AtEOF()) {
            lines.push_back(reader.Line());
            reader.ReadNextLine();
        }
        return lines;
    }

    // The characters NextInputChar gives, n of them.
    std::vector<int> Chars(int n) {
        std::vector<int> out;
        // Keeps asking past the end of the line on purpose, so that tests can see what repeated
        // reads give there.
        for (int i = 0; i < n; ++i)
            out.push_back(reader.NextInputChar());
        return out;
    }

    // Sources in memory, over the disk for the cases that need a real folder.
    DiskFileSystem disk;
    MemoryFileSystem files{&disk};
    std::string consoleText;
    Console console{&consoleText};
    Reporter report{console, false, false};
    // Members are built in the order they are declared, so the file systems, the console and the
    // reporter that the reader is given have to stand above it.
    SourceReader reader{files, report};
};

using Lines = std::vector<std::string>;

TEST_F(ReaderTest, LineEndsAndSkippedLines) {
    struct Case {
        const char* what;
        std::string bytes;
        Lines lines;
    };
    // Built by count because a string made from a plain literal would end at the NUL.
    const std::string nul(1, '\0');
    // The literal "\xff" is split from the "c" after it because c is a hex digit and would be read
    // as part of the escape. A NUL as the first character after the blanks makes the line count as
    // empty, while a NUL after content is kept.
    const Case cases[] = {
        {"LF", "ab\ncd\n", {"ab", "cd"}},
        {"CR LF drops the CR", "ab\r\ncd\r\n", {"ab", "cd"}},
        {"lone CR is an ordinary character", "ab\rcd\n", {"ab\rcd"}},
        {"CR CR LF keeps the first CR", "ab\r\r\n", {"ab\r"}},
        {"no final LF", "ab\ncd", {"ab", "cd"}},
        {"empty last line", "ab\n\n", {"ab"}},
        {"empty file", "", {}},
        {"blank lines of every kind", "\n   \n\t\t\n\r\n \r \n", {}},
        {"comment lines", ";x\n   ; indented\n\t;\n", {}},
        {"leading blanks and trailing text stay", "  c d ; e\n", {"  c d ; e"}},
        {"bytes 0x80-0xFF count as blank", "\x80\xff \xa0\n \x90\n", {}},
        {"high byte before content is blank",
         "\xff"
         "c\n",
         {"\xff"
          "c"}},
        {"line starting with NUL", nul + "abc\n", {}},
        {"blanks then NUL", "  " + nul + "abc\n", {}},
        {"NUL inside a line stays", "ab" + nul + "cd\n", {"ab" + nul + "cd"}},
        {"content between skipped lines", ";c\n\nx\n;d\ny", {"x", "y"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContentLines(c.bytes), c.lines) << c.what;
}

TEST_F(ReaderTest, LongLinesAreReadWhole) {
    std::string longData(100000, 'c');
    // 300 bytes in one comment: if the line were read in pieces, the later ones would not start
    // with a semicolon and would come out as content.
    std::string longComment = ";" + std::string(299, 'x');
    std::string exact(255, 'd');
    EXPECT_EQ(ContentLines(longComment + "\nv\n"), Lines{"v"});
    EXPECT_EQ(ContentLines(longData + "\n"), Lines{longData});
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(ContentLines(exact + "\n" + exact), (Lines{exact, exact}));
}

TEST_F(ReaderTest, CharacterStreamOfALine) {
    OpenWith("ab\n");
    // Past the last character each read gives 0 and stays there until a new line is read.
    EXPECT_EQ(Chars(4), (std::vector<int>{'a', 'b', 0, 0}));
    EXPECT_EQ(reader.BufferEmpty(), 1);
    // A character can be put back even when the line is used up; it comes out once, and then the 0
    // returns.
    reader.ReplaceInputChar('b');
    EXPECT_EQ(Chars(2), (std::vector<int>{'b', 0}));
}

TEST_F(ReaderTest, BytesAreSignedAndNulReadsAsZero) {
    OpenWith(std::string("a\x80\xff", 3) + std::string(1, '\0') + "z\n");
    // Byte $FF reads as -1, the same value as the end of input, and a NUL in the line reads as 0,
    // the same as the end of the line, though z still follows it. The value alone does not tell
    // these apart.
    EXPECT_EQ(Chars(6), (std::vector<int>{'a', -128, -1, 0, 'z', 0}));
}

TEST_F(ReaderTest, SemicolonEndsTheDataOfALine) {
    OpenWith("ab;cd\n");
    // Line() still holds the text after the semicolon; it is the character stream that stops
    // there.
    EXPECT_EQ(Chars(4), (std::vector<int>{'a', 'b', 0, 0}));
}

TEST_F(ReaderTest, EndOfInput) {
    OpenWith("x\n");
    reader.ReadNextLine();
    EXPECT_EQ(reader.AtEOF(), 1);
    // The end of a line gives 0, and the end of the input gives -1.
    EXPECT_EQ(reader.NextInputChar(), -1);
    reader.ReadNextLine(); // reading again at the end stays at the end
    EXPECT_EQ(reader.AtEOF(), 1);
    EXPECT_EQ(reader.Line(), "");
    EXPECT_EQ(reader.NextInputChar(), -1);
}

TEST_F(ReaderTest, PushbackHoldsOneCharacter) {
    OpenWith("abc\n");
    EXPECT_EQ(reader.NextInputChar(), 'a');
    reader.ReplaceInputChar('x');
    reader.ReplaceInputChar('y'); // slot taken: ignored, x stays
    EXPECT_EQ(Chars(3), (std::vector<int>{'x', 'b', 'c'}));
}

TEST_F(ReaderTest, ZeroAndMinusOneAreNotPushedBack) {
    OpenWith("ab\n");
    // These two are the stream's end marks. Ignoring them lets a caller hand back whatever it read
    // last without testing it first.
    reader.ReplaceInputChar(0);
    EXPECT_EQ(reader.NextInputChar(), 'a');
    reader.ReplaceInputChar(-1);
    EXPECT_EQ(reader.NextInputChar(), 'b');
    // An empty slot after pushing 0 still takes a real character.
    reader.ReplaceInputChar(0);
    reader.ReplaceInputChar('q');
    EXPECT_EQ(Chars(2), (std::vector<int>{'q', 0}));
}

TEST_F(ReaderTest, PushbackIsEmptiedByANewLine) {
    OpenWith("ab\ncd\n");
    reader.ReplaceInputChar('z');
    // Without this a character put back on one line would turn up at the start of the next.
    reader.ReadNextLine();
    EXPECT_EQ(reader.NextInputChar(), 'c');
}

TEST_F(ReaderTest, PushbackWinsOverEndOfInput) {
    OpenWith("a\n");
    reader.ReadNextLine();
    ASSERT_EQ(reader.AtEOF(), 1);
    reader.ReplaceInputChar('k');
    // The slot is looked at before the end of the input, so one character comes out and then -1
    // again.
    EXPECT_EQ(reader.NextInputChar(), 'k');
    EXPECT_EQ(reader.NextInputChar(), -1);
    reader.ReplaceInputChar('k');
    reader.ClearPushback();
    EXPECT_EQ(reader.NextInputChar(), -1);
}

TEST_F(ReaderTest, GetIntValue) {
    struct Case {
        const char* line;
        int32_t value;
        int next; // the character read after the number
    };
    // A sign is used up even when no digit follows it, so `-x` gives 0 and leaves x. Values past
    // 32 bits stop at the limits instead of wrapping: 4294967304 is 2^32 + 8 and would wrap to 8.
    // Its surplus digits are still consumed, so y comes next. In `5;6` the semicolon ends the
    // data, and the next read gives 0.
    const Case cases[] = {
        {"12x", 12, 'x'},
        {"  \t-7,", -7, ','},
        {"+15 ", 15, ' '},
        {"-x", 0, 'x'},
        {"+", 0, 0},
        {"x", 0, 'x'},
        {"", 0, 0},
        {"007", 7, 0},
        {"2147483647", INT32_MAX, 0},
        {"2147483648", INT32_MAX, 0},
        {"4294967304y", INT32_MAX, 'y'},
        {"-2147483648", INT32_MIN, 0},
        {"-99999999999", INT32_MIN, 0},
        {"99999999999999999999999999", INT32_MAX, 0},
        {"5;6", 5, 0},
    };
    for (const Case& c : cases) {
        // The line after "v" so that even the empty case is a line with content.
        OpenWith(std::string("v") + c.line + "\n");
        ASSERT_EQ(reader.NextInputChar(), 'v');
        EXPECT_EQ(reader.GetIntValue(), c.value) << c.line;
        EXPECT_EQ(reader.NextInputChar(), c.next) << c.line;
    }
}

TEST_F(ReaderTest, GetIntValueStopsAtEndOfInput) {
    OpenWith("v\n");
    reader.ReadNextLine();
    EXPECT_EQ(reader.GetIntValue(), 0);
    // Looking for a number at the end of the input does not disturb the end mark.
    EXPECT_EQ(reader.NextInputChar(), -1);
}

TEST_F(ReaderTest, IncludeKeywordOnlyAtTheStartOfALine) {
    // After other content the directive is ordinary text and is delivered with the line.
    EXPECT_EQ(ContentLines("c .INCLUDE \"x\"\n"), Lines{"c .INCLUDE \"x\""});
    EXPECT_EQ(consoleText, "");
}

TEST_F(ReaderTest, IncludeWithoutQuote) {
    // The keyword matches in either case and after blanks. In `.includex` the x stands where the
    // quote should come, so it gets the same message. A directive that fails is dropped, not
    // delivered as a line.
    EXPECT_EQ(ContentLines(".INCLUDE x\n.includex \"x\"\n\t.Include\nv\n"), Lines{"v"});
    EXPECT_EQ(consoleText, "Missing \". Ignoring .include directive\n"
                           "Missing \". Ignoring .include directive\n"
                           "Missing \". Ignoring .include directive\n");
}

TEST_F(ReaderTest, IncludeOfAFileEndingWithoutLineFeed) {
    files.Add("inner.inc", "i1\n;c\ni2");
    // i2 has no line feed, yet it must not run together with the b that follows in the outer file.
    // The second include is itself the last line of its file and also ends without one.
    EXPECT_EQ(ContentLines("a\n  .include\"inner.inc\"\nb\n.INCLUDE \"inner.inc\""),
              (Lines{"a", "i1", "i2", "b", "i1", "i2"}));
    EXPECT_EQ(consoleText, "");
    // Once the included file is finished, the name goes back to the outer source.
    EXPECT_EQ(reader.InputName(), "src.mml");
}

TEST_F(ReaderTest, IncludeTreeInMemory) {
    // An include is tried as written, then beside the file that includes it; a file already
    // being read is not entered again.
    files.Add("parts/one.inc", "b\n.include \"two.inc\"\nc\n");
    files.Add("parts/two.inc", "d\n.INCLUDE \"parts/one.inc\"\n.INCLUDE \"nothere.inc\"\ne");
    // one.inc gives b, then enters two.inc, found beside it as parts/two.inc. That gives d, is
    // refused one.inc because it is still open, fails on nothere.inc and goes on to e. Control
    // then returns outwards for c and z.
    EXPECT_EQ(ContentLines("a\n.INCLUDE \"parts/one.inc\"\nz\n"),
              (Lines{"a", "b", "d", "e", "c", "z"}));
    EXPECT_EQ(consoleText, "Include Cycle\n"
                           "Ignoring include file [parts/one.inc]\n"
                           "Error Opening [nothere.inc]\n"
                           "Reason: No such file or directory\n");
}

TEST_F(ReaderTest, FifteenIncludesDeepAtMost) {
    // Each file gives one line and then includes the next, so f15 is the fifteenth level and its
    // include of f16 is refused. f17 is named but never reached.
    for (int i = 1; i <= 16; ++i)
        files.Add("f" + std::to_string(i),
                  "l" + std::to_string(i) + "\n.include \"f" + std::to_string(i + 1) + "\"\n");
    Lines want{"main"};
    for (int i = 1; i <= 15; ++i)
        want.push_back("l" + std::to_string(i));
    EXPECT_EQ(ContentLines("main\n.include \"f1\"\n"), want);
    EXPECT_EQ(consoleText, "Include Stack Overflow\nIgnoring include file [f16]\n");
}

TEST_F(ReaderTest, ALineLongerThanItsBoundIsReportedAndSkipped) {
    reader.SetBounds(10, 1000);
    // Eleven bytes are one too many and ten are allowed, so the bound itself is still a valid
    // length.
    EXPECT_EQ(ContentLines("ab\n" + std::string(11, 'x') + "\n" + std::string(10, 'y') + "\ncd"),
              (Lines{"ab", std::string(10, 'y'), "cd"}));
    EXPECT_EQ(consoleText, "Error: Line longer than 10 bytes: skipped\n");
    // Skipping a line is not a read failure; the rest of the input still arrives.
    EXPECT_FALSE(reader.ReadFailed());
}

TEST_F(ReaderTest, AFileLongerThanItsBoundEndsTheInput) {
    // The include passes the bound: nothing more is read, of it or of the main file.
    reader.SetBounds(100, 40);
    // The line of semicolons is exactly 100 bytes, within the line bound, so it is the file bound
    // of 40 that is passed. i1 is delivered before that point.
    files.Add("big.inc", "i1\n" + std::string(100, ';') + "\ni2\n");
    EXPECT_EQ(ContentLines("a\n.include \"big.inc\"\nb\n"), (Lines{"a", "i1"}));
    EXPECT_EQ(consoleText, "Error: [big.inc] is longer than 40 bytes: reading stops\n");
    // AtEOF alone would look like a normal end; this flag is what tells a cut-off input from a
    // complete one.
    EXPECT_TRUE(reader.ReadFailed());
}

TEST_F(ReaderTest, OnlyRegularFilesAreRead) {
    // The name is not among the files in memory, so the disk underneath answers for it.
    EXPECT_FALSE(reader.Open("/dev/null"));
    EXPECT_EQ(reader.OpenError(), "not a regular file");
}

TEST_F(ReaderTest, OpenRefusesFoldersAndMissingFiles) {
    TempDir dir;
    EXPECT_FALSE(reader.Open(dir.At("")));
    EXPECT_FALSE(reader.Open(dir.At("missing.mml")));
}

TEST(CharClasses, Table) {
    struct Case {
        int c;
        int ws, digit, name;
    };
    // IsDigit and IsNameChar return the character itself when it belongs, while IsWs returns 1.
    // Negative values are the bytes from $80 up and count as blank; 0 does not, which is why a NUL
    // stops a run of blanks. Characters such as / and : sit just outside the accepted ranges.
    const Case cases[] = {
        {0, 0, 0, 0},       {-1, 1, 0, 0},      {-128, 1, 0, 0},  {1, 1, 0, 0},
        {'\t', 1, 0, 0},    {'\r', 1, 0, 0},    {' ', 1, 0, 0},   {'!', 0, 0, 0},
        {'0', 0, '0', '0'}, {'9', 0, '9', '9'}, {'/', 0, 0, 0},   {':', 0, 0, 0},
        {'a', 0, 0, 'a'},   {'z', 0, 0, 'z'},   {'A', 0, 0, 'A'}, {'Z', 0, 0, 'Z'},
        {'_', 0, 0, '_'},   {'@', 0, 0, 0},     {'[', 0, 0, 0},   {'`', 0, 0, 0},
        {'{', 0, 0, 0},     {127, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsWs(c.c), c.ws) << c.c;
        EXPECT_EQ(IsDigit(c.c), c.digit) << c.c;
        EXPECT_EQ(IsNameChar(c.c), c.name) << c.c;
    }
}

TEST(CharClasses, SkipWS) {
    EXPECT_EQ(SkipWs(""), 0);
    EXPECT_EQ(SkipWs("x  "), 0);
    EXPECT_EQ(SkipWs(" \t\r\x80\xff"
                     "x"),
              5);
    // The length is passed because the view would otherwise end at the NUL, and the test could not
    // show that skipping stops there.
    EXPECT_EQ(SkipWs(std::string_view(" \0 x", 4)), 1);
    // With nothing but blanks the result is the length of the text, one past the last character.
    EXPECT_EQ(SkipWs("   "), 3);
}

} // namespace
} // namespace plinkfold
