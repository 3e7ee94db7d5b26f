// The reporter's limits: only errors stop a file, warnings past the limit are dropped with
// one line, a warning that -Werror makes an error counts as one, the failure line always
// goes through.
#include <gtest/gtest.h>

#include "base/diagnostic.h"

namespace plinkfold {
namespace {

// Sends fixed numbers of warnings and errors through a Reporter that writes to a DiagnosticList,
// then compares the joined text and the limit state. Warnings and errors are counted apart, and a
// warning promoted to an error moves to the error count. A second test covers messages that leave
// their line open for the next one.
TEST(Reporter, OnlyErrorsStopAFileAndWarningsPastTheLimitAreDropped) {
    struct Case {
        const char* what;
        bool strayCloseIsError;
        int warnings;
        int errors;
        const char* text;
        bool limitPassed;
    };
    // The limit is 2, and reaching it is not passing it: two errors are both shown, and the third
    // is replaced by the line about stopping. Promoted warnings keep their "Warning:" label, but
    // the third one stops the file just as an error would.
    const Case cases[] = {
        {"warnings alone never stop it", false, 4, 0,
         "Warning: ] [-Wstray-close]\nWarning: ] [-Wstray-close]\n"
         "Warning: More than 2 warnings: the rest are not shown\nError Processing File [s]\n",
         false},
        {"errors stop it past the limit", false, 0, 3,
         "Error: x\nError: x\nError: More than 2 errors: stopping\nError Processing File [s]\n",
         true},
        {"warnings do not use up the errors' room", false, 3, 2,
         "Warning: ] [-Wstray-close]\nWarning: ] [-Wstray-close]\n"
         "Warning: More than 2 warnings: the rest are not shown\nError: x\nError: x\n"
         "Error Processing File [s]\n",
         false},
        {"a warning that is an error counts as one", true, 3, 0,
         "Warning: ] [-Wstray-close]\nWarning: ] [-Wstray-close]\n"
         "Error: More than 2 errors: stopping\nError Processing File [s]\n",
         true},
    };
    for (const Case& c : cases) {
        DiagnosticList list;
        WarningSet warnings;
        if (c.strayCloseIsError) warnings.SetError(Warning::StrayClose, true);
        Reporter r(list, false, true, 2, warnings);
        for (int i = 0; i < c.warnings; ++i)
            r.Warn(Warning::StrayClose, "]", std::nullopt);
        for (int i = 0; i < c.errors; ++i)
            r.RunError("Error: x");
        // Sent after the limit may have been passed, and expected in every case.
        r.FileFailed("Error Processing File [s]");
        EXPECT_EQ(list.Text(), c.text) << c.what;
        EXPECT_EQ(r.LimitPassed(), c.limitPassed) << c.what;
        EXPECT_EQ(r.WarningsAreErrors().has_value(), c.strayCloseIsError) << c.what;
    }
}

TEST(Reporter, AMessageThatRunsOnIsContinuedButAWarningStartsALine) {
    DiagnosticList list;
    Reporter r(list, false, false);
    // Leaves the line open: the next error is joined to it with nothing in between, whereas a
    // warning closes it first.
    r.RunOn(Severity::Error, At::None, "Wave: Too many values");
    r.RunError("Illegal Character y : Ignoring");
    r.RunOn(Severity::Error, At::None, "Pitch: Too many values");
    r.Warn(Warning::StrayClose, "]", std::nullopt);
    // The stored items stay separate and carry the runsOn mark; the joining shows only in Text().
    EXPECT_EQ(list.items[0].text, "Wave: Too many values");
    EXPECT_TRUE(list.items[0].runsOn);
    EXPECT_FALSE(list.items[1].runsOn);
    EXPECT_EQ(list.Text(), "Wave: Too many valuesIllegal Character y : Ignoring\n"
                           "Pitch: Too many values\nWarning: ] [-Wstray-close]\n");
}

} // namespace
} // namespace plinkfold
