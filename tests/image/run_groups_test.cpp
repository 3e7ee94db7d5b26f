// Grouping the files a command line produced into compile runs.
#include <gtest/gtest.h>

#include <map>

#include "run_groups.h"

namespace plinkfold::image {
namespace {

TEST(RunGroups, InitFileClaimsItsIncludesAndSplitFilesPair) {
    std::map<std::string, uint32_t> lines = {{"a.asm", 8192}, {"a2.asm", 12},  {"b.asm", 100},
                                             {"b2.asm", 40},  {"c.asm", 8192}, {"c2.asm", 3}};
    auto count = [&lines](const std::string& f) { return lines.at(f); };
    auto groups = GroupRuns(
        {"./c2.asm", "b2.asm", "sngInit.c", "a.asm", "b.asm", "a2.asm", "notes.txt", "c.asm"},
        {"c.asm", "c2.asm"}, count);
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0].init, "sngInit.c");
    EXPECT_TRUE(groups[0].asmFiles.empty());
    EXPECT_EQ(groups[1].asmFiles, (std::vector<std::string>{"a.asm", "a2.asm"}));
    // b.asm did not split, so b2.asm is the output of a source of its own (b2.mml).
    EXPECT_EQ(groups[2].asmFiles, std::vector<std::string>{"b.asm"});
    EXPECT_EQ(groups[3].asmFiles, std::vector<std::string>{"b2.asm"});
}

TEST(RunGroups, NothingProducedIsNoRun) {
    auto groups = GroupRuns({"song.mml"}, {}, [](const std::string&) { return 0u; });
    EXPECT_TRUE(groups.empty());
}

} // namespace
} // namespace plinkfold::image
