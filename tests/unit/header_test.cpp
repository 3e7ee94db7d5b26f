// Section header lines: the keyword tests, the directive codes of a line, and the grammar
// of the optional number and name.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

#include "input/header.h"

namespace plinkfold {
namespace {

// Checks how a section header line is recognised and taken apart. ParseHeader takes a line with
// the keyword expected of it and gives an optional number and name; the two readers underneath
// share an index that moves only past what they accept. ClassifyLine turns a line into a directive
// code, and HasKeyword tests for one keyword. The expected results are tables, one line to a row.
struct HeaderCase {
    const char* line;
    Keyword keyword;
    // -1 stands for no number, so a signed number such as "-3" is not read and also leaves -1.
    int32_t number;
    std::optional<std::string> name;
};

TEST(HeaderGrammar, NumberAndNameInEitherOrder) {
    const std::nullopt_t none = std::nullopt;
    // A leading number ends at the first non-digit, so "4th" gives 4 and "th". Once the number is
    // taken, the name may start with a digit: "3 4th" gives 3 and "4th". Digits inside a name stay
    // there, as in "intro3". Numbers too large clamp to INT32_MAX: 4294967297 is 2^32 + 1 and
    // would wrap to 1 in 32 bits.
    const HeaderCase cases[] = {
        {".TRACK 3 intro", Keyword::Track, 3, "intro"},
        {".TRACK intro 3", Keyword::Track, 3, "intro"},
        {".TRACK 3intro", Keyword::Track, 3, "intro"},
        {".TRACK intro", Keyword::Track, -1, "intro"},
        {".TRACK intro3", Keyword::Track, -1, "intro3"},
        {".TRACK 3", Keyword::Track, 3, none},
        {".TRACK", Keyword::Track, -1, none},
        {".TRACK 3 4th", Keyword::Track, 3, "4th"},
        {".TRACK 4th", Keyword::Track, 4, "th"},
        {".TRACK 5 6", Keyword::Track, 5, "6"},
        {".TRACK \"intro\"", Keyword::Track, -1, none},
        {".TRACK 3,intro", Keyword::Track, 3, none},
        {".TRACKS", Keyword::Track, -1, "S"},
        {".TRACK12", Keyword::Track, 12, none},
        {".MODULE", Keyword::Mod, -1, "ULE"},
        {".WAVE 1 bass 2", Keyword::Wave, 1, "bass"},
        // Further consequences of the same rules.
        {".TRACKING 2", Keyword::Track, 2, "ING"},
        {"  \t.track  7  x_1  ", Keyword::Track, 7, "x_1"},
        {".TRACK -3 x", Keyword::Track, -1, none},
        {".TRACK x -3", Keyword::Track, -1, "x"},
        {".TRACK intro\t9 extra words", Keyword::Track, 9, "intro"},
        {".TRACK 99999999999 big", Keyword::Track, INT32_MAX, "big"},
        {".SUBTRACK 2 sub", Keyword::SubTrack, 2, "sub"},
        {".CHANNEL bass 2", Keyword::Channel, 2, "bass"},
        {".channel 4294967297", Keyword::Channel, INT32_MAX, none},
        {".CHANNEL -1", Keyword::Channel, -1, none},
        {".Adsr 0 soft", Keyword::Adsr, 0, "soft"},
        {".PITCH up", Keyword::Pitch, -1, "up"},
        {".PERC 1", Keyword::Perc, 1, none},
    };
    for (const HeaderCase& c : cases) {
        std::optional<HeaderFields> h = ParseHeader(c.line, c.keyword);
        // Stops the test here, since the next lines dereference `h`.
        ASSERT_TRUE(h.has_value()) << c.line;
        EXPECT_EQ(h->number, c.number) << c.line;
        EXPECT_EQ(h->name, c.name) << c.line;
    }
}

TEST(HeaderGrammar, LineWithoutTheKeywordIsRefused) {
    EXPECT_FALSE(ParseHeader(".TRAC 3", Keyword::Track));
    EXPECT_FALSE(ParseHeader("x.TRACK 3", Keyword::Track));
    EXPECT_FALSE(ParseHeader(".WAVE 3", Keyword::Track));
    EXPECT_FALSE(ParseHeader("", Keyword::Perc));
}

TEST(HeaderGrammar, Readers) {
    // The digits are at 2 and 3, the name at 4 to 8, a blank at 9 and the minus sign at 10; the
    // size is 11.
    std::string_view line = "  42abc_9 -";
    size_t i = 0;
    EXPECT_EQ(ReadHeaderNumber(line, i), -1); // a blank is not a digit
    EXPECT_EQ(ReadHeaderName(line, i), std::nullopt);
    EXPECT_EQ(i, 0u);
    // Neither reader skips blanks, so the caller has to step over them first.
    i = 2;
    EXPECT_EQ(ReadHeaderNumber(line, i), 42);
    EXPECT_EQ(i, 4u);
    EXPECT_EQ(ReadHeaderName(line, i), "abc_9");
    EXPECT_EQ(i, 9u);
    i = 10;
    EXPECT_EQ(ReadHeaderNumber(line, i), -1); // no sign
    EXPECT_EQ(i, 10u);
    i = line.size();
    EXPECT_EQ(ReadHeaderNumber(line, i), -1); // past the end
    EXPECT_EQ(ReadHeaderName(line, i), std::nullopt);
}

TEST(Directive, CodesOfALine) {
    struct Case {
        const char* line;
        int code;
    };
    // Code 4 covers lines that start with none of the section keywords. Text straight after a
    // keyword does not matter, so ".MODULE" is 13 like ".MOD", but a blank between dot and keyword
    // does.
    const Case cases[] = {
        {".TRACK", 1},
        {".track 2", 1},
        {"  .Track", 1},
        {".TRACKS", 1},
        {".TRACKING 2", 1},
        {".SUBTRACK", 2},
        {".subtrack x", 2},
        {".CHANNEL 1", 3},
        {"\t.channel", 3},
        {".ENVELOPE 5 x", 10},
        {".WAVE", 11},
        {".ADSR", 12},
        {".MOD", 13},
        {".MODULE", 13},
        {".PITCH 1", 14},
        {".PERC", 15},
        {".perc drums", 15},
        {"c d e", 4},
        {"", 4},
        {".TRAC", 4},
        {".ENV", 4},
        {". TRACK", 4},
        {"x .TRACK", 4},
        {"loop:", 4},
        {".INCLUDE \"x\"", 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyLine(false, c.line), c.code) << c.line;
    // The end flag wins over the text, even over a valid header.
    EXPECT_EQ(ClassifyLine(true, ""), kEndOfInput);
    EXPECT_EQ(ClassifyLine(true, ".TRACK"), kEndOfInput);
}

// The match must reach the keyword's last letter: ".ENVELOP" stops one short and ".ENVELOPX"
// differs there.
TEST(Directive, KeywordTestComparesTheWholeKeyword) {
    EXPECT_TRUE(HasKeyword(".ENVELOPE", Keyword::Envelope));
    EXPECT_TRUE(HasKeyword(" .eNvElOpE", Keyword::Envelope));
    EXPECT_FALSE(HasKeyword(".ENVELOP", Keyword::Envelope));
    EXPECT_FALSE(HasKeyword(".ENVELOPX", Keyword::Envelope));
    EXPECT_FALSE(HasKeyword("", Keyword::Mod));
    EXPECT_FALSE(HasKeyword("   ", Keyword::Mod));
}

} // namespace
} // namespace plinkfold
