// The number readers of base/numbers.h: where they agree and where they differ on purpose.
#include "base/numbers.h"

#include <gtest/gtest.h>

namespace plinkfold {
namespace {

// Pins which texts the number readers accept and what value each one gives. The first table sends
// the same text through AsmNumber and InitNumber side by side, so a change to the bounds of either
// shows up against the other. The later tests set a lenient reader, which gives a number even for
// empty text, against strict ones that answer nullopt.
TEST(Numbers, AssemblerAndInitNumbersDifferInTheirBounds) {
    struct Case {
        const char* text;
        std::optional<int64_t> asmNumber;
        std::optional<int64_t> initNumber;
    };
    const Case cases[] = {
        {"0", 0, 0},
        {"$8000", 0x8000, 0x8000},
        {"$ffFF", 0xFFFF, 0xFFFF},
        {"12345678", 12345678, 12345678},
        {"123456789", 123456789, std::nullopt}, // the init file's numbers hold 8 digits
        {"4294967295", 4294967295, std::nullopt},
        {"4294967296", std::nullopt, std::nullopt}, // past 32 bits
        {"$FFFFFFFF", 0xFFFFFFFF, 0xFFFFFFFF},
        {"$100000000", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"$", std::nullopt, std::nullopt},
        {"12a", std::nullopt, std::nullopt},
        {"$12g", std::nullopt, std::nullopt},
        {"-1", std::nullopt, std::nullopt},
        {" 1", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AsmNumber(c.text), c.asmNumber) << c.text;
        EXPECT_EQ(InitNumber(c.text), c.initNumber) << c.text;
    }
}

TEST(Numbers, OptionNumberReadsAsTheCLibraryDoesAndSaturates) {
    EXPECT_EQ(OptionNumber(""), 0);
    // Leading blanks and a plus sign are passed over, and reading stops at the first character
    // that is not a digit.
    EXPECT_EQ(OptionNumber("  +12x"), 12);
    EXPECT_EQ(OptionNumber("-7"), -7);
    EXPECT_EQ(OptionNumber("99999999999"), INT32_MAX);
    EXPECT_EQ(OptionNumber("-99999999999"), INT32_MIN);
    EXPECT_EQ(DigitsNumber("123", 3), 123);
    // The second argument bounds the count of digits, not the value: 1234 has four.
    EXPECT_EQ(DigitsNumber("1234", 3), std::nullopt);
    EXPECT_EQ(DigitsNumber("+1", 3), std::nullopt);
}

TEST(Numbers, PlayerOptionNumbersKeepToTheirRange) {
    EXPECT_EQ(WholeNumberIn("8000", 8000, 384000), 8000);
    EXPECT_EQ(WholeNumberIn("7999", 8000, 384000), std::nullopt);
    EXPECT_EQ(WholeNumberIn("12x", 0, 100), std::nullopt);
    EXPECT_EQ(WholeNumberIn("99999999999999999999", 0, 100), std::nullopt);
    EXPECT_EQ(PositiveNumberUpTo("0.5", 10), 0.5);
    // The lower bound is exclusive, so zero is refused.
    EXPECT_EQ(PositiveNumberUpTo("0", 10), std::nullopt);
    // Every ordered comparison with nan is false, so a test that only looks for values outside the
    // range would let it through.
    EXPECT_EQ(PositiveNumberUpTo("nan", 10), std::nullopt);
    EXPECT_EQ(PositiveNumberUpTo("11", 10), std::nullopt);
}

} // namespace
} // namespace plinkfold
