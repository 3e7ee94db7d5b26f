/*
 * Checks that the output name replaces the ending .mml with .asm.
 */
#include <gtest/gtest.h>

#include "driver/file_names.h"

TEST(FileNames, Placeholder) { EXPECT_EQ(plinkfold::outputNameFor("song.mml"), "song.asm"); }
