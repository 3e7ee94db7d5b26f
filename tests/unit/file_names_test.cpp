// The output file name derived from a source file argument.
#include <gtest/gtest.h>

#include "compile/file_names.h"

namespace plinkfold {
namespace {

TEST(FileNames, OutputNameForArgument) {
    struct Case {
        const char* argument;
        const char* output;
    };
    const Case cases[] = {
        {"song.mml", "song.asm"},
        {"song", "song.asm"},
        {"song.final.mml", "song.final.asm"},
        {"work.d/song", "work.d/song.asm"},
        {"work.d/song.mml", "work.d/song.asm"},
        {"./song", "./song.asm"},
        {"../a.b/c.d/song.x", "../a.b/c.d/song.asm"},
        {"song.", "song.asm"},
        {"song.asm", "song.asm"},
        {"/abs/song.MML", "/abs/song.asm"},
        {"-x", "-x.asm"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OutputNameFor(c.argument), c.output) << c.argument;
}

} // namespace
} // namespace plinkfold
