// The file the studio edits: which names it takes, and saving only over the version the
// editor started from, through a temporary file, keeping links and permissions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "studio/workspace.h"
#include "studio_fixture.h"

namespace plinkfold::studio {
namespace {

using testing::TempDir;

TEST(Workspace, NamesThatCannotBeEditedAreRefusedWithTheReason) {
    TempDir dir;
    std::filesystem::create_directory(dir.At("folder"));
    ::mkfifo(dir.At("pipe").c_str(), 0600);
    dir.Write("big.mml", std::string(kMaxSourceBytes + 1, ';'));
    const struct {
        std::string path, error;
    } cases[] = {
        {dir.At("folder"), dir.At("folder") + " is a folder: name the file to edit"},
        {dir.At("pipe"), dir.At("pipe") + " is not a regular file"},
        {dir.At("big.mml"), dir.At("big.mml") + " is larger than the studio takes (1 MiB)"},
        {dir.At("none/song.mml"),
         "cannot create " + dir.At("none/song.mml") + ": there is no folder " + dir.At("none")},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(Workspace::Open(c.path, error)) << c.path;
        EXPECT_EQ(error, c.error);
    }
}

TEST(Workspace, AnUnreadableFileIsRefused) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TempDir dir;
    const std::string path = dir.Write("song.mml", "c");
    ::chmod(path.c_str(), 0);
    std::string error;
    EXPECT_FALSE(Workspace::Open(path, error));
    EXPECT_EQ(error, "cannot read " + path + ": Permission denied");
}

TEST(Workspace, SavesOverTheVersionItStartedFromAndReportsAChangeOnDisk) {
    TempDir dir;
    const std::string path = dir.At("song.mml");
    std::string error;
    auto w = Workspace::Open(path, error);
    ASSERT_TRUE(w) << error;
    auto disk = w->Read(error);
    ASSERT_TRUE(disk);
    EXPECT_FALSE(disk->exists);
    EXPECT_EQ(disk->version, "none");

    // The first save makes the file.
    auto saved = w->Save("c d e\n", disk->version, false);
    ASSERT_EQ(saved.status, Workspace::SaveStatus::Saved) << saved.error;
    EXPECT_EQ(TempDir::Read(path), "c d e\n");
    EXPECT_EQ(saved.version, VersionOf(std::string("c d e\n")));

    // Someone else writes the file: a save over the old version is a conflict...
    dir.Write("song.mml", "f g a\n");
    auto conflict = w->Save("c d e f\n", saved.version, false);
    EXPECT_EQ(conflict.status, Workspace::SaveStatus::Conflict);
    EXPECT_EQ(conflict.version, VersionOf(std::string("f g a\n")));
    EXPECT_EQ(TempDir::Read(path), "f g a\n");
    // ...and overwriting it is asked for.
    auto forced = w->Save("c d e f\n", saved.version, true);
    EXPECT_EQ(forced.status, Workspace::SaveStatus::Saved);
    EXPECT_EQ(TempDir::Read(path), "c d e f\n");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"song.mml"}); // no temporary left
}

TEST(Workspace, SavingALinkWritesItsFileWithItsPermissions) {
    TempDir dir;
    const std::string real = dir.Write("real.mml", "c\n");
    ::chmod(real.c_str(), 0640);
    std::filesystem::create_symlink(real, dir.At("link.mml"));
    std::string error;
    auto w = Workspace::Open(dir.At("link.mml"), error);
    ASSERT_TRUE(w) << error;
    auto r = w->Save("d\n", VersionOf(std::string("c\n")), false);
    ASSERT_EQ(r.status, Workspace::SaveStatus::Saved) << r.error;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.At("link.mml")));
    EXPECT_EQ(TempDir::Read(real), "d\n");
    struct stat st {};
    ::stat(real.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(Workspace, SavingKeepsTheFilesLineEndsAndByteOrderMark) {
    const std::string bom = "\xEF\xBB\xBF";
    // The editor's text has LF line ends; the file keeps its own.
    const std::string edited = "; song\nc d e\n\nf g\n";
    const struct {
        std::string disk, saved;
    } cases[] = {
        {"; old\r\nc\r\n", "; song\r\nc d e\r\n\r\nf g\r\n"},
        {"; old\nc\n", edited},
        {"; old\rc\r", "; song\rc d e\r\rf g\r"},
        {bom + "; old\r\nc\r\n", bom + "; song\r\nc d e\r\n\r\nf g\r\n"},
        {bom + "; old\n", bom + edited},
        {"; mostly CRLF\r\na\nb\r\nc\r\n", "; song\r\nc d e\r\n\r\nf g\r\n"},
        {"; one line, no end", edited},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.Write("song.mml", c.disk);
        std::string error;
        auto w = Workspace::Open(path, error);
        ASSERT_TRUE(w) << error;
        auto r = w->Save(edited, VersionOf(c.disk), false);
        ASSERT_EQ(r.status, Workspace::SaveStatus::Saved) << r.error;
        EXPECT_EQ(TempDir::Read(path), c.saved) << c.disk;
        EXPECT_EQ(r.version, VersionOf(c.saved)); // the next save starts from what is on disk
        // A text that already has the mark, or CRLF line ends, is not given them twice.
        auto again = w->Save(TempDir::Read(path), r.version, false);
        ASSERT_EQ(again.status, Workspace::SaveStatus::Saved) << again.error;
        EXPECT_EQ(TempDir::Read(path), c.saved) << c.disk;
    }
    // A new file is written as the editor holds it.
    EXPECT_EQ(InFileStyle(edited, std::nullopt), edited);
}

} // namespace
} // namespace plinkfold::studio
