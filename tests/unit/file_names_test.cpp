// File names: the output name derived from a source file argument, and the path helpers every
// layer shares.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "base/files.h"
#include "compile/file_names.h"
#include "temp_dir.h"

namespace plinkfold {
namespace {

// Pins the path helpers by comparing exact strings. The output name and folder cases are plain
// tables that create no files, while the absolute path cases depend on the process-wide working
// folder, so that test moves it and must put it back before others run.
TEST(FileNames, OutputNameForArgument) {
    struct Case {
        const char* argument;
        const char* output;
    };
    // Only a dot in the last path component starts an extension: "work.d/song" gains ".asm", while
    // "song.final.mml" loses just ".mml".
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

TEST(FileNames, FolderOf) {
    EXPECT_EQ(FolderOf("song.mml"), ".");
    EXPECT_EQ(FolderOf("/song.mml"), "/");
    EXPECT_EQ(FolderOf("a/b/song.mml"), "a/b");
    EXPECT_EQ(FolderOf("/a/song.mml"), "/a");
}

// The name from the root, and the name itself once the working folder is gone.
TEST(FileNames, AbsolutePath) {
    const std::filesystem::path before = std::filesystem::current_path();
    {
        testing::TempDir dir;
        // The system reports the working folder with links resolved, so the expected root must be
        // resolved too.
        const std::string root = std::filesystem::canonical(dir.At("")).string();
        std::filesystem::create_directory(dir.At("gone"));
        std::filesystem::current_path(dir.At(""));
        EXPECT_EQ(AbsolutePath("a/../song.mml"), root + "/song.mml");
        EXPECT_EQ(AbsolutePath("/x/./y/../song.mml"), "/x/song.mml");
        std::filesystem::current_path(dir.At("gone"));
        // With the working folder removed, a relative name comes back untouched, ".." included; an
        // absolute one is still normalized.
        std::filesystem::remove(dir.At("gone"));
        EXPECT_EQ(AbsolutePath("a/../song.mml"), "a/../song.mml");
        EXPECT_EQ(AbsolutePath("/x/./song.mml"), "/x/song.mml");
        // Leave before `dir` is destroyed.
        std::filesystem::current_path(before);
    }
}

} // namespace
} // namespace plinkfold
