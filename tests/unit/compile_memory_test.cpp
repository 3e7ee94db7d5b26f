// A compile in memory through the compiler's facade: the source and its includes read from
// memory, the song image with the place in the source of each statement, and the files
// rendered from it.
#include <gtest/gtest.h>

#include <string>

#include "compile/compile.h"

namespace plinkfold {
namespace {

TEST(CompileInMemory, OutputAndTheOriginOfEachDataLine) {
    MemoryFileSystem files;
    files.Add("song.mml", ".TRACK 0 t\n.CHANNEL 1 a\nc d\n.INCLUDE \"more.mml\"\n");
    files.Add("more.mml", "  e\n");
    Settings settings;
    settings.silent = true;
    settings.warnings.Set(Warning::DefaultVolume, false); // the origins are the point here
    CompileResult c = Compile("song.mml", files, settings);
    ASSERT_TRUE(c.compiled) << c.diagnostics.Text();
    EXPECT_TRUE(c.diagnostics.items.empty());
    ASSERT_EQ(c.image.files.size(), 1u);
    const ImageFile& asmFile = c.image.files[0];
    EXPECT_EQ(asmFile.name, "song.asm");
    // The files are rendered by the names the compiler writes them under, and only those.
    ASSERT_TRUE(c.File("song.asm"));
    EXPECT_NE(c.File("song.asm")->find("\t\t.db\t\t$50\n"), std::string::npos); // e
    ASSERT_TRUE(c.File("sngInit.c"));
    EXPECT_NE(c.File("sngInit.c")->find("sngInit()"), std::string::npos);
    EXPECT_FALSE(c.File("song2.asm"));
    EXPECT_FALSE(c.File("song.mml"));
    EXPECT_EQ(c.filesRead, (std::vector<std::string>{"song.mml", "more.mml"}));

    // Each byte of the three notes comes from the line that holds the note.
    auto lineOf = [&](std::string_view text) -> std::string {
        for (const ImageItem& item : asmFile.items) {
            std::string rendered;
            RenderItem(item, rendered);
            if (rendered != text) continue;
            const auto position = asmFile.PositionOf(item);
            if (!position) return "none";
            return position->file + ":" + std::to_string(position->line);
        }
        return "absent";
    };
    EXPECT_EQ(lineOf("\t\t.db\t\t$10\n"), "song.mml:3"); // c
    EXPECT_EQ(lineOf("\t\t.db\t\t$30\n"), "song.mml:3"); // c's length; d is $30 too
    EXPECT_EQ(lineOf("\t\t.db\t\t$50\n"), "more.mml:1"); // e
}

TEST(CompileInMemory, MessagesAreCollectedWithTheirPlaces) {
    MemoryFileSystem files;
    files.Add("song.mml", ".TRACK\n.CHANNEL 1\n  V40 c\n");
    Settings settings;
    settings.silent = true;
    CompileResult c = Compile("song.mml", files, settings);
    const DiagnosticList& diagnostics = c.diagnostics;
    EXPECT_TRUE(c.compiled);
    ASSERT_EQ(diagnostics.items.size(), 1u);
    const Diagnostic& d = diagnostics.items[0];
    EXPECT_EQ(d.severity, Severity::Error);
    EXPECT_EQ(d.text, "Error: Volume 40: Out Of Range [0-31]");
    EXPECT_EQ(d.position, (SourcePosition{"song.mml", 3, 5}));
    EXPECT_EQ(diagnostics.Text(true), "song.mml:3:5: Error: Volume 40: Out Of Range [0-31]\n");
}

TEST(CompileInMemory, ASourceThatCannotBeOpenedFails) {
    MemoryFileSystem files;
    Settings settings;
    settings.silent = true;
    CompileResult c = Compile("nothere.mml", files, settings);
    EXPECT_FALSE(c.compiled);
    EXPECT_EQ(c.diagnostics.Text(),
              "Error Opening nothere.mml\nReason: No such file or directory\n");
    EXPECT_FALSE(c.File("nothere.asm"));
    EXPECT_TRUE(c.image.files.empty());
}

} // namespace
} // namespace plinkfold
