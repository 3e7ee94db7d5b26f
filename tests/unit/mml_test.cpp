// The MML compiler on one line: the line in, the channel bytes and the messages out. The line
// is read from memory and the bytes are written to memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/file_system.h"
#include "input/source_reader.h"
#include "mml/mml.h"
#include "output/sink.h"
#include "output/writer.h"
#include "song/song.h"

namespace plinkfold {
namespace {

// Runs one MML line at a time through the compiler and compares the channel bytes and the console
// messages exactly. CompileLine builds a new in-memory source, sink and two-channel track for each
// call, so no case leaves state behind for the next, and packs the outcome into the struct that
// the tests read. The table tests cover good lines, which must print nothing, and bad ones, which
// must report and then either write a replacement value or skip the item. The remaining tests look
// at lengths under a time base, at the raw text of a jump and at the default length.
struct Compiled {
    std::vector<int> bytes;    // the .db $hh lines, in order
    std::string text;          // the output as written
    std::string messages;      // the console text
    int32_t defaultLength = 0; // channel 1's and channel 0's, after the line
    int32_t channel0Length = 0;
};

// Compiles `line` as an MML line of channel 1 of a track (or of channel 0 with `channel` 0),
// in time base `timeBase`.
Compiled CompileLine(const std::string& line, int channel = 1, int32_t timeBase = 0) {
    Compiled c;
    MemoryFileSystem files;
    files.Add("line.mml", line + "\n");
    Console console(&c.messages);
    Reporter report(console, false, false);
    SourceReader in(files, report);
    MemoryOutputSink sink;
    OutputWriter out(sink, report, std::nullopt);
    EXPECT_TRUE(in.Open("line.mml"));
    // The compiler works on the reader's current line, so a line has to be read before
    // ProcessMMLLine runs.
    in.ReadNextLine();
    EXPECT_TRUE(out.Open("line.asm"));

    Song song;
    Track t;
    t.name = "t";
    t.channels[0] = Channel{"c0"};
    t.channels[1] = Channel{"c1"};
    // Just channels 0 and 1 are filled above, so `channel` must be one of them. Their names are
    // what the messages show in brackets, as in "Channel 1 [c1]".
    t.channels[static_cast<size_t>(channel)]->timeBase = timeBase;
    t.currentChannel = channel;
    song.MMLTracks.push_back(t);
    MmlCompiler(in, out, song, report).ProcessMMLLine();

    c.text = *sink.File("line.asm");
    for (std::string_view l : SplitLines(c.text)) {
        unsigned v = 0;
        // Takes one value from a line, and only where a $ follows .db. A line such as `.db
        // LOW(loop)` does not match, so the address lines of a jump leave nothing in `bytes`.
        if (std::sscanf(std::string(l).c_str(), "\t\t.db\t\t$%2x", &v) == 1)
            c.bytes.push_back(static_cast<int>(v));
    }
    // Read from the song, which the compiler was given, and not from the local `t`, which only
    // served to fill it.
    c.defaultLength = song.MMLTracks[0].channels[static_cast<size_t>(channel)]->defaultLength;
    c.channel0Length = song.MMLTracks[0].channels[0]->defaultLength;
    return c;
}

using Bytes = std::vector<int>;

TEST(MmlLine, BytesOfOneLine) {
    struct Case {
        const char* line;
        Bytes bytes;
        int32_t timeBase = 0;
    };
    // A quarter note is 48 ticks ($30) and each dot adds half of the part before it: c4.. is 48 +
    // 24 + 12 = 84 and c16. is 12 + 6 = 18. L8. sets 24 + 12 = 36, and c. then dots that default
    // to 36 + 18 = 54. The note sits in the high nibble; c- and b+ give $C0 and $10 with no octave
    // byte added. Negative arguments are two's complement, so -31 is $E1.
    const Case cases[] = {
        {"cdefgab",
         {0x10, 0x30, 0x30, 0x30, 0x50, 0x30, 0x60, 0x30, 0x80, 0x30, 0xA0, 0x30, 0xC0, 0x30}},
        {"c-  b+ e+ f- c#", {0xC0, 0x30, 0x10, 0x30, 0x60, 0x30, 0x50, 0x30, 0x20, 0x30}},
        {"c4.. c16. r2", {0x10, 84, 0x10, 18, 0x00, 0x60}},
        {"L8. c c.", {0x10, 36, 0x10, 54}},
        {"c4 r2", {0x13, 0x07}, 12}, // one-byte form: (ticks / 12 - 1) in the low nibble
        {"^D12 c4 ^D0 c4", {0xD0, 12, 0x13, 0xD0, 0, 0x10, 0x30}},
        {"O4 > < & T120 V0 Q3", {0xD4, 0xD8, 0xD9, 0xDA, 0xDB, 120, 0xDC, 0, 0xDE, 3}},
        {"P3,12", {0xDD, 0x3C}},
        {"@3 @E1 @D-1 @V-31 @M0", {0xE5, 3, 0xE6, 1, 0xEC, 0xFF, 0xDF, 0xE1, 0xF8, 0}},
        {"^ME2 ^MD254 ^MC7 ^PE1 ^PD9", {0xE7, 2, 0xE8, 254, 0xE9, 7, 0xEA, 1, 0xEB, 9}},
        {"^SC128 ^ST5 ^T-3 ^TR4 ^TA128", {0xED, 0x80, 0xEE, 5, 0xF2, 0xFD, 0xF3, 4, 0xF4, 0x80}},
        {"^FV-1 ^FR2 ^FL128 ^FO3", {0xF5, 0xFF, 0xF6, 2, 0xF7, 0x80, 0xF9, 3}},
        {"[4 c ] [ { } '", {0xE3, 4, 0x10, 0x30, 0xE4, 0xE3, 0, 0xE2, 0xE1, 0xF1}},
        {"c ; d e", {0x10, 0x30}},
    };
    for (const Case& c : cases) {
        Compiled r = CompileLine(c.line, 1, c.timeBase);
        EXPECT_EQ(r.bytes, c.bytes) << c.line;
        EXPECT_EQ(r.messages, "") << c.line;
    }
}

TEST(MmlLine, BadValuesAreReportedAndReplacedOrSkipped) {
    struct Case {
        const char* line;
        Bytes bytes;
        const char* messages;
    };
    // A bad value is either replaced, as Q9 becomes 8, or leaves no byte, as with V40 and O8. The
    // blank in `c 4` ends the note, so the 4 is not its length, and the number in parentheses is
    // the character's code. For c1. the length is 192 + 96 = 288 ticks, of which the byte keeps
    // 288 - 256 = 32 ($20).
    const Case cases[] = {
        {"V40 c", {0x10, 0x30}, "Error: Volume 40: Out Of Range [0-31]\n"},
        {"O8", {}, "Error: Octave 8: Out Of Range [1-7]\n"},
        {"Q9", {0xDE, 8}, "On/Off ratio (Q): Invalid Value. Forcing to 8\n"},
        {"P15", {0xDD, 0xF0}, "Bad Pan Value: No Comma!\n"},
        {"P16,2", {0xDD, 0xF2}, "Pan Left out of range. Forcing to 15\n"},
        {"[300", {0xE3, 2}, "Invalid repeat count: forcing to 2\n"},
        {"c0", {0x10, 0x00}, "Invalid Length?\n"},
        {"c 4", {0x10, 0x30}, "Channel 1 [c1]: Ignoring 4 (52)\n"},
        {"c1.",
         {0x10, 0x20},
         "Warning: A note of 288 ticks is written as 32 ticks: a length byte holds 1 to 256; "
         "tie notes (&) for a longer length [-Wlength-overflow]\n"},
        // A run of ignored characters of one kind is one message.
        {"c xyz 12 d",
         {0x10, 0x30, 0x30, 0x30},
         "Channel 1 [c1]: Ignoring xyz (3 characters)\nChannel 1 [c1]: Ignoring 12 (2 "
         "characters)\n"},
        {"L-99999999999999999999",
         {},
         "Channel 1 [c1]: Ignoring - (45)\nChannel 1 [c1]: Ignoring 99999999999999999999 (20 "
         "characters)\n"},
        {"c#+ x-",
         {0x20, 0x30},
         "Channel 1 [c1]: Ignoring + (43)\nChannel 1 [c1]: Ignoring x (120)\nChannel 1 [c1]: "
         "Ignoring - (45)\n"},
        {"@M1", {}, "SetMode Error: Bad Channel (1) for mode 1\n"},
        {"^SC129", {0xED, 0}, "Set Sewwp Change: Bad Value. forcing to 0\n"},
        {"/loop", {}, "Jump Call Missing '/'\n"},
        {"(nomacro)", {}, "Can't Locate Macro [nomacro]\n"},
    };
    for (const Case& c : cases) {
        Compiled r = CompileLine(c.line);
        EXPECT_EQ(r.bytes, c.bytes) << c.line;
        EXPECT_EQ(r.messages, c.messages) << c.line;
    }
}

TEST(MmlLine, LengthsATimeBaseCannotHold) {
    // Shorter than the time base: nibble $F, 16 steps; not a multiple of it: cut down.
    Compiled r = CompileLine("c64 c4.", 1, 5);
    // 3 / 5 gives 0 steps, and 0 - 1 leaves $F in the low nibble. 72 / 5 gives 14 steps, so the
    // nibble is 14 - 1 = $D and the length 14 * 5 = 70 ticks.
    EXPECT_EQ(r.bytes, (Bytes{0x1F, 0x1D}));
    EXPECT_EQ(r.messages,
              "Warning: A note of 3 ticks is written as 80 ticks: in time base 5 a length is 5 to "
              "80 ticks in steps of 5; tie notes (&) or change the time base (^D) for this one "
              "[-Wlength-overflow]\n"
              "Warning: A note of 72 ticks is written as 70 ticks: in time base 5 a length is 5 "
              "to 80 ticks in steps of 5; tie notes (&) or change the time base (^D) for this one "
              "[-Wlength-overflow]\n");
}

TEST(MmlLine, JumpIsAReferenceToTheLabel) {
    Compiled r = CompileLine("/loop/");
    // Compared as text because two of the three lines hold label expressions for the assembler,
    // which `bytes` does not collect.
    EXPECT_EQ(r.text, "\t\t.db\t\t$ef\n\t\t.db\t\tLOW(loop)\n\t\t.db\t\tHIGH(loop)\n");
}

TEST(MmlLine, DefaultLengthIsSharedWithChannelZero) {
    Compiled r = CompileLine("L8");
    EXPECT_EQ(r.defaultLength, 24);
    // An L on channel 1 changes channel 0's default as well. An eighth is 24 ticks, half of a
    // quarter's 48.
    EXPECT_EQ(r.channel0Length, 24);
    EXPECT_TRUE(r.bytes.empty());
}

} // namespace
} // namespace plinkfold
