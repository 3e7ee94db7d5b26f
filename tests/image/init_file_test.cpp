// The init file reader and songs placed by their init file.
#include <gtest/gtest.h>

#include "image/image.h"
#include "scratch_dir.h"
#include "song_files.h"

namespace plinkfold::image {
namespace {

// The tests come in two groups: ParseInit on text held in memory, and LoadSongImageFromInit on
// files in a ScratchDir, where the include lines decide the bank and address of what is read. The
// text below serves both. Its first assembly block holds the BANK, LOW and HIGH operands, its
// second places song.asm in bank 12 at $8000 and song2.asm in bank 13 at $A000. Expected messages
// further down quote its line numbers, so a line added to it shifts them.
const char* const kTwoBankInit =
    "/* banner */\n"
    "sngInit()\n{\n#asm\n"
    ";-----------------\n; set bank values \n;\n"
    "\tlda \t#$03\n\tsta\t<_dh\n"
    "\tlda\t#BANK(_sngBank1)\n\tsta\t<_al\n"
    "\tlda\t#BANK(_sngBank2)\n\tsta\t<_ah\n\tjsr\tpsg_bios\n\n"
    "\tlda\t#LOW(TRACK_IX)\n\tsta\t<_al\n\tlda\t#HIGH(TRACK_IX)\n\tsta\t<_ah\n"
    "#endasm\n}\n"
    "#asm\n"
    "    .data\n    .bank   12\n    .org    $8000\n_sngBank1:\n    .include  \"song.asm\"\n    "
    ".code\n\n"
    "    .data\n    .bank   13\n    .org    $A000\n_sngBank2:\n    .include  \"song2.asm\"\n    "
    ".code\n\n"
    "#endasm\n";

TEST(InitFile, ReadsIncludesLabelsAndReferences) {
    InitFile f = ParseInit(kTwoBankInit, "sngInit.c");
    EXPECT_TRUE(f.problems.empty());
    ASSERT_EQ(f.includes.size(), 2u);
    EXPECT_EQ(f.includes[0].file, "song.asm");
    EXPECT_EQ(f.includes[0].bank, 12);
    EXPECT_EQ(f.includes[0].origin, 0x8000u);
    EXPECT_EQ(f.includes[1].file, "song2.asm");
    EXPECT_EQ(f.includes[1].bank, 13);
    EXPECT_EQ(f.includes[1].origin, 0xA000u);
    ASSERT_EQ(f.labels.size(), 2u);
    EXPECT_EQ(f.labels[1].name, "_sngBank2");
    EXPECT_EQ(f.labels[1].bank, 13);
    // BANK twice, then LOW and HIGH, in the order of the text; the plain number #$03 and the
    // target of the jsr do not count.
    ASSERT_EQ(f.references.size(), 4u);
    EXPECT_EQ(f.references[0].kind, RefKind::Bank);
    EXPECT_EQ(f.references[0].symbol, "_sngBank1");
    EXPECT_EQ(f.references[3].kind, RefKind::High);
    EXPECT_EQ(f.references[3].symbol, "TRACK_IX");
}

TEST(InitFile, TextOutsideTheAssemblyIsNotRead) {
    // Inside #asm these would be a LOW() operand and a label; with no #asm line they give neither
    // entries nor problems.
    InitFile f = ParseInit("LOW(Nothing)\n_x:\n", "sngInit.c");
    EXPECT_TRUE(f.problems.empty());
    EXPECT_TRUE(f.references.empty());
    EXPECT_TRUE(f.labels.empty());
}

TEST(InitFile, MalformedLinesAreReported) {
    InitFile f = ParseInit("#asm\n    .bank   x\n    .include  song.asm\n\tlda\t#LOW(A\n", "i.c");
    ASSERT_EQ(f.problems.size(), 4u); // .bank, .include, LOW without ')', #asm without #endasm
    for (const Problem& p : f.problems)
        EXPECT_EQ(p.kind, ProblemKind::Syntax);
}

TEST(SongFromInit, PlacesTheFilesByTheirIncludeLines) {
    ScratchDir dir;
    dir.Write("sngInit.c", kTwoBankInit);
    dir.Write("song.asm", "TRACK_IX:\n\t\t.db\t\tLOW(T)\n");
    // T follows the one byte at $A000, so it is $A001: LOW(T) puts $01 at $8000 in the first file
    // and HIGH(T) puts $A0 at $A000 in the second.
    dir.Write("song2.asm", "\t\t.db\t\tHIGH(T)\nT:\n\t\t.db\t\t$00\n");
    Image img = LoadSongImageFromInit(dir.At("sngInit.c"));
    ASSERT_TRUE(img.Ok()) << Describe(img.ProblemList()[0]);
    EXPECT_EQ(img.Find("T")->bank, 13);
    EXPECT_EQ(img.Find("_sngBank2")->value, 0xA000);
    EXPECT_EQ(img.WordAt(0x8000), std::nullopt); // the pair is split over the two pages
    EXPECT_EQ(img.ByteAt(0x8000), 0x01);
    EXPECT_EQ(img.ByteAt(0xA000), 0xA0);
}

TEST(SongFromInit, UnresolvedInitReferencesAndMissingIncludes) {
    ScratchDir dir;
    dir.Write("sngInit.c", kTwoBankInit);
    dir.Write("song.asm", "\t\t.db\t\t$00\n"); // no TRACK_IX; song2.asm is missing
    Image img = LoadSongImageFromInit(dir.At("sngInit.c"));
    std::vector<std::string> seen;
    for (const Problem& p : img.ProblemList())
        seen.push_back(Describe(p));
    EXPECT_EQ(seen,
              (std::vector<std::string>{
                  dir.At("sngInit.c:34: file: the include line names \"song2.asm\", which cannot "
                         "be read"),
                  dir.At("sngInit.c:16: undefined: LOW() names \"TRACK_IX\", which is not defined"),
                  dir.At("sngInit.c:18: undefined: HIGH() names \"TRACK_IX\", which is not "
                         "defined")}));
}

TEST(SongFromInit, BankOfAnEquateToANumberIsAProblem) {
    ScratchDir dir;
    // N is a plain number and lies in no bank, so BANK(N) has no answer. The second include line
    // is dropped before its file is read, so it counts once as Duplicate and N is not defined
    // twice.
    dir.Write("sngInit.c", "#asm\n\tlda\t#BANK(N)\n    .bank 9\n    .org $8000\n"
                           "    .include \"a.asm\"\n    .include \"a.asm\"\n#endasm\n");
    dir.Write("a.asm", "N:\t=\t$0003\n");
    Image img = LoadSongImageFromInit(dir.At("sngInit.c"));
    std::vector<ProblemKind> seen;
    for (const Problem& p : img.ProblemList())
        seen.push_back(p.kind);
    EXPECT_EQ(seen, (std::vector<ProblemKind>{ProblemKind::Duplicate, ProblemKind::Undefined}));
}

} // namespace
} // namespace plinkfold::image
