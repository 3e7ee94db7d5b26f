// A compile in memory: the source and its includes read from memory, the output files kept
// as texts, each data line with the place in the source it came from.
#include <gtest/gtest.h>

#include <string>

#include "compile/compile_run.h"
#include "input/file_system.h"

namespace plinkfold {
namespace {

TEST(CompileInMemory, OutputAndTheOriginOfEachDataLine) {
    MemoryFileSystem files;
    files.Add("song.mml", ".TRACK 0 t\n.CHANNEL 1 a\nc d\n.INCLUDE \"more.mml\"\n");
    files.Add("more.mml", "  e\n");
    Settings settings;
    settings.silent = true;
    DiagnosticList diagnostics;
    CompiledSource c = CompileToMemory("song.mml", files, settings, diagnostics);
    ASSERT_TRUE(c.compiled) << diagnostics.Text();
    EXPECT_TRUE(diagnostics.items.empty());
    ASSERT_EQ(c.asmName, "song.asm");
    EXPECT_FALSE(c.asm2Name);
    ASSERT_NE(c.AsmText(), nullptr);
    EXPECT_NE(c.files.File("sngInit.c"), nullptr);

    // Each byte of the three notes comes from the line that holds the note.
    std::vector<std::string_view> lines = SplitLines(*c.AsmText());
    const auto& origins = c.origins.at("song.asm");
    auto lineOf = [&](std::string_view text) -> std::string {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i] != text) continue;
            if (i >= origins.size() || !origins[i]) return "none";
            return origins[i]->file + ":" + std::to_string(origins[i]->line);
        }
        return "absent";
    };
    EXPECT_EQ(lineOf("\t\t.db\t\t$10"), "song.mml:3"); // c
    EXPECT_EQ(lineOf("\t\t.db\t\t$30"), "song.mml:3"); // c's length; d is $30 too
    EXPECT_EQ(lineOf("\t\t.db\t\t$50"), "more.mml:1"); // e
    EXPECT_EQ(lineOf("a:"), "none");                   // a label holds no data
}

TEST(CompileInMemory, MessagesAreCollectedWithTheirPlaces) {
    MemoryFileSystem files;
    files.Add("song.mml", ".TRACK\n.CHANNEL 1\n  V40 c\n");
    Settings settings;
    settings.silent = true;
    DiagnosticList diagnostics;
    CompiledSource c = CompileToMemory("song.mml", files, settings, diagnostics);
    EXPECT_TRUE(c.compiled);
    ASSERT_EQ(diagnostics.items.size(), 1u);
    const Diagnostic& d = diagnostics.items[0];
    EXPECT_EQ(d.severity, Severity::Error);
    EXPECT_EQ(d.text, "Error: Volume 40: Out Of Range [0-31]\n");
    EXPECT_EQ(d.position, (SourcePosition{"song.mml", 3, 5}));
    EXPECT_EQ(diagnostics.Text(true), "song.mml:3:5: Error: Volume 40: Out Of Range [0-31]\n");
}

TEST(CompileInMemory, ASourceThatCannotBeOpenedFails) {
    MemoryFileSystem files;
    Settings settings;
    settings.silent = true;
    DiagnosticList diagnostics;
    CompiledSource c = CompileToMemory("nothere.mml", files, settings, diagnostics);
    EXPECT_FALSE(c.compiled);
    EXPECT_EQ(diagnostics.Text(), "Error Opening nothere.mml\nReason: No such file or directory\n");
    EXPECT_TRUE(c.files.Files().empty());
}

} // namespace
} // namespace plinkfold
