// The assembler file reader and the linking of files into a song image.
#include <gtest/gtest.h>

#include "image/image.h"
#include "scratch_dir.h"

namespace plinkfold::image {
namespace {

// Reduces problems to their kinds, in order, so a test can compare the whole list at once and also
// fail on a problem it did not expect.
std::vector<ProblemKind> Kinds(const Problems& ps) {
    std::vector<ProblemKind> out;
    for (const Problem& p : ps)
        out.push_back(p.kind);
    return out;
}

// Links one file at the first origin. Addresses in the tests below therefore count from 0x8000:
// the third byte of the text is at 0x8002.
Image LinkOne(const std::string& text, int32_t bank = plinkfold::format::kDefaultBank) {
    std::vector<PlacedFile> files;
    files.push_back({ParseAsm(text, "song.asm"), bank, plinkfold::format::kFirstOrigin});
    return LinkSong(std::move(files));
}

// Links two files in banks 9 and 10 at the first and second origins. The file names differ so that
// a test can tell which file a problem is charged to.
Image LinkTwo(const std::string& first, const std::string& second) {
    std::vector<PlacedFile> files;
    files.push_back({ParseAsm(first, "song.asm"), 9, plinkfold::format::kFirstOrigin});
    files.push_back({ParseAsm(second, "song2.asm"), 10, plinkfold::format::kSecondOrigin});
    return LinkSong(std::move(files));
}

// One sample of each line form, parsed but not linked, so references to names the text does not
// define, such as TEMPO and Channel001, are no problem here.
TEST(AsmFile, ReadsTheFormsTheCompilerWrites) {
    AsmFile f = ParseAsm(";--------Begin Track000--------\n"
                         "Track000:\n"
                         "\t\t.db\t\t$01\n"
                         "\t\t.db\t\tLOW(Channel001)\n"
                         "\t\t.db\t\tHIGH(Channel001)\n"
                         "Wave000:\t\t\t\t\t;0\n"
                         "\t.db\t\t$1f\n"
                         "\t.db\t$FB\n"
                         "\n"
                         "FREQ_IX:\t\t=\t\t$0000\n"
                         "N_WAVES:\t\t\t=\t\t3\n"
                         "WAVE_BASE:\t\t=\t\tWave000\n"
                         "\t\t.dw\t\tTEMPO\n",
                         "song.asm");
    EXPECT_TRUE(f.problems.empty());
    ASSERT_EQ(f.labels.size(), 2u);
    EXPECT_EQ(f.Name(f.labels[0].name), "Track000");
    EXPECT_EQ(f.labels[0].offset, 0u);
    EXPECT_EQ(f.Name(f.labels[1].name), "Wave000");
    // Offsets count bytes and lines count text: three .db lines come before Wave000, which stands
    // on the sixth line.
    EXPECT_EQ(f.labels[1].offset, 3u);
    EXPECT_EQ(f.labels[1].line, 6);
    ASSERT_EQ(f.equates.size(), 3u);
    EXPECT_EQ(f.equates[0].number, 0);
    EXPECT_EQ(f.equates[1].number, 3);
    EXPECT_EQ(f.Name(f.equates[2].symbol), "Wave000");
    // References hold zeros until linking: bytes 1 and 2 for LOW and HIGH of Channel001, bytes 5
    // and 6 for the .dw.
    EXPECT_EQ(f.data, (std::vector<uint8_t>{0x01, 0, 0, 0x1F, 0xFB, 0, 0}));
    ASSERT_EQ(f.references.size(), 3u);
    EXPECT_EQ(f.references[0].kind, ItemKind::Low);
    EXPECT_EQ(f.references[0].offset, 1u);
    EXPECT_EQ(f.Name(f.references[0].name), "Channel001");
    EXPECT_EQ(f.references[1].kind, ItemKind::High);
    EXPECT_EQ(f.Name(f.references[1].name), "Channel001");
    EXPECT_EQ(f.references[2].kind, ItemKind::Word);
    EXPECT_EQ(f.references[2].offset, 5u);
    EXPECT_EQ(f.Name(f.references[2].name), "TEMPO");
    EXPECT_EQ(f.LineOf(4), 8);
    EXPECT_EQ(f.LineOf(6), 13);
    EXPECT_EQ(f.LineOf(7), 0);
    // A .dw line counts as one line, as the compiler counts it, but assembles to two bytes.
    EXPECT_EQ(f.countedLines, 6u);
    EXPECT_EQ(f.Size(), 7u);
}

TEST(AsmFile, CrLfLineEndsAndALastLineWithoutEnd) {
    AsmFile f = ParseAsm("a:\r\n\t.db $01\r\n\t.db $02", "x.asm");
    EXPECT_TRUE(f.problems.empty());
    EXPECT_EQ(f.Size(), 2u);
    EXPECT_EQ(f.LineOf(1), 3);
}

// A file read from disk, line by line through a buffer, reads as its text does: line ends of
// each kind, a last line without an end, lines longer than the buffer.
TEST(AsmFile, AFileReadsAsItsText) {
    // The loop stops at the first length of 200000 or more, giving one .db line with tens of
    // thousands of operands. The texts are only parsed, not linked, so the page size does not
    // matter.
    const std::string longLine = "\t.db\t" + [] {
        std::string ops = "$01";
        while (ops.size() < 200000)
            ops += ", $02";
        return ops;
    }();
    const std::string texts[] = {
        "",
        "\n",
        "a:\r\n\t.db $01\r\n\t.db $02",
        "a:\n\n\t.db LOW(a), HIGH(a)\n\t.dw a\nb = a\n\r",
        "bad line\n" + longLine + "\n" + longLine + "\nend: .db $03\r\n",
        std::string(70000, 'x') + "\n\t.db $10\n",
    };
    // Each text overwrites the same file. ParseAsm is given the file's full path as its name, so
    // that the name cannot make the two results differ.
    ScratchDir dir;
    for (const std::string& text : texts) {
        dir.Write("f.asm", text);
        const std::string path = dir.At("f.asm");
        AsmFile read = ReadAsmFile(path);
        AsmFile parsed = ParseAsm(text, path);
        EXPECT_TRUE(read == parsed) << text.substr(0, 40);
    }
}

// The first problems are kept in full, the rest are counted: a file of many bad lines costs
// no more than its text.
TEST(AsmFile, ProblemsPastTheFirstAreCounted) {
    std::string text;
    for (int i = 0; i < 250; ++i)
        text += "bad line\n\t.dw\tNowhere\n";
    AsmFile f = ParseAsm(text, "x.asm");
    EXPECT_EQ(f.problems.size(), kKeptProblems);
    EXPECT_EQ(f.problemsDropped, 250 - kKeptProblems);
    EXPECT_EQ(f.problems.back().line, 2 * static_cast<long>(kKeptProblems) - 1);
    Image img = LinkOne(text);
    EXPECT_EQ(img.ProblemList().size(), kKeptProblems);
    // Each use of an undefined name counts, though all 250 name the same symbol.
    EXPECT_EQ(img.ProblemCount(), 500u); // 250 syntax problems, 250 undefined names
    // Syntax problems come ahead of undefined names, and they alone fill the list, so the last one
    // kept is still a syntax problem.
    EXPECT_EQ(img.ProblemList().back().kind, ProblemKind::Syntax);
}

// A chain of equates as long as a file can hold resolves without the program's stack.
TEST(Image, ALongChainOfEquatesResolves) {
    std::string text = "\t.dw\tE0\n";
    constexpr int kChain = 300000;
    // Every equate points forward to the next, so E0 has no value until the whole chain has been
    // followed. Equates take no bytes, which leaves the .dw as the file's only data.
    for (int i = 0; i < kChain; ++i)
        text += "E" + std::to_string(i) + " = E" + std::to_string(i + 1) + "\n";
    text += "E" + std::to_string(kChain) + " = $1234\n";
    Image img = LinkOne(text);
    ASSERT_TRUE(img.Ok()) << Describe(img.ProblemList()[0]);
    EXPECT_EQ(img.Find("E0")->value, 0x1234);
    EXPECT_EQ(img.WordAt(0x8000), 0x1234);
}

// The colon before an equate's '=' is optional, and data may follow a label on its line. The two
// operands make 2 bytes but only one counted line.
TEST(AsmFile, EquateWithoutColonAndLabelWithData) {
    AsmFile f = ParseAsm("X = $10\nY: .db $01, $02\n", "x.asm");
    EXPECT_TRUE(f.problems.empty());
    ASSERT_EQ(f.equates.size(), 1u);
    EXPECT_EQ(f.Name(f.equates[0].name), "X");
    EXPECT_EQ(f.equates[0].number, 16);
    ASSERT_EQ(f.labels.size(), 1u);
    EXPECT_EQ(f.Size(), 2u);
    EXPECT_EQ(f.countedLines, 1u);
}

// A single bad line and the one kind of problem it must give.
struct BadLine {
    const char* text;
    ProblemKind kind;
};

class AsmFileBadLine : public ::testing::TestWithParam<BadLine> {};

// Exactly one problem is expected, so a bad line must not set off further ones.
TEST_P(AsmFileBadLine, IsReported) {
    AsmFile f = ParseAsm(GetParam().text, "x.asm");
    ASSERT_EQ(f.problems.size(), 1u) << GetParam().text;
    EXPECT_EQ(f.problems[0].kind, GetParam().kind) << GetParam().text;
    EXPECT_EQ(f.problems[0].line, 1);
}

// The numbers are the first past each limit: $100 and 256 for a byte, $10000 for a word. LOW()
// fits a .db but not a .dw. A colon at the end makes a line a label, so "c d e loop:" is a bad
// name, while "nolabel" is a syntax problem.
INSTANTIATE_TEST_SUITE_P(
    Table, AsmFileBadLine,
    ::testing::Values(
        BadLine{"\t.db\t$100\n", ProblemKind::Operand},
        BadLine{"\t.db\t256\n", ProblemKind::Operand},
        BadLine{"\t.db\tBANK(x)\n", ProblemKind::Operand},
        BadLine{"\t.db\tx\n", ProblemKind::Operand}, BadLine{"\t.db\t$\n", ProblemKind::Operand},
        BadLine{"\t.db\t$0g\n", ProblemKind::Operand}, BadLine{"\t.db\n", ProblemKind::Operand},
        BadLine{"\t.db\tLOW(x\n", ProblemKind::Operand},
        BadLine{"\t.dw\t$10000\n", ProblemKind::Operand},
        BadLine{"\t.dw\tLOW(x)\n", ProblemKind::Operand},
        BadLine{"\t.byte\t$01\n", ProblemKind::Syntax}, BadLine{"nolabel\n", ProblemKind::Syntax},
        BadLine{"X:\t=\n", ProblemKind::Syntax}, BadLine{"X:\t= a b\n", ProblemKind::Syntax},
        BadLine{"c d e loop:\n", ProblemKind::BadName}, BadLine{"4th:\n", ProblemKind::BadName},
        BadLine{"a=b:\n", ProblemKind::BadName}, BadLine{"x.y:\n", ProblemKind::BadName},
        BadLine{"\xe9t\xe9:\n", ProblemKind::BadName}),
    [](const ::testing::TestParamInfo<BadLine>& param) {
        // GoogleTest accepts only letters, digits and underscores in these names and wants each to
        // be unique. Several rows share a kind, so the index sets them apart.
        std::string name =
            std::string(KindName(param.param.kind)) + "_" + std::to_string(param.index);
        for (char& c : name)
            if (c == ' ') c = '_';
        return name;
    });

TEST(AsmFile, ANameBeginningWithADigitIsReadAsTheSymbolItNames) {
    // Found by fuzzing: the header ".WAVE 0 4TRACK_IXE" names a wave 4TRACK_IXE, which then
    // stands after WAVE_BASE's '='. Only its definition is a bad name.
    Image img = LinkOne("4TRACK_IXE:\t\t\t\t\t;0\n\t.db\t\t$00\n"
                        "WAVE_BASE:\t\t=\t\t4TRACK_IXE\n\t\t.dw\t\t4TRACK_IXE\n");
    ASSERT_EQ(Kinds(img.ProblemList()), std::vector<ProblemKind>{ProblemKind::BadName});
    // The badly named label still gets its address, so the equate and the .dw that use it resolve
    // and add no problems. The .dw follows one data byte, hence 0x8001.
    EXPECT_EQ(img.Find("WAVE_BASE")->value, 0x8000);
    EXPECT_EQ(img.WordAt(0x8001), 0x8000);
}

// Digits and underscores are fine inside a name, but a digit may not come first, and the empty
// name is refused.
TEST(AsmFile, PlainSymbols) {
    EXPECT_TRUE(IsPlainSymbol("Track000"));
    EXPECT_TRUE(IsPlainSymbol("_sngBank1"));
    EXPECT_TRUE(IsPlainSymbol("song_TRACK_IX"));
    EXPECT_FALSE(IsPlainSymbol(""));
    EXPECT_FALSE(IsPlainSymbol("0abc"));
    EXPECT_FALSE(IsPlainSymbol("a b"));
    EXPECT_FALSE(IsPlainSymbol("a-b"));
}

TEST(AsmFile, AMissingFileIsAFileProblem) {
    AsmFile f = ReadAsmFile("/nonexistent/folder/song.asm");
    ASSERT_EQ(f.problems.size(), 1u);
    EXPECT_EQ(f.problems[0].kind, ProblemKind::File);
    // On Linux a folder can be opened for reading and fail only at the first read, so this covers
    // a different failure from the missing path above.
    AsmFile d = ReadAsmFile("/");
    ASSERT_EQ(d.problems.size(), 1u);
    EXPECT_EQ(d.problems[0].kind, ProblemKind::File);
}

TEST(Image, LabelsTakeTheirAddressesAndReferencesResolve) {
    Image img = LinkOne("\t\t.db\t\t$aa\n"
                        "\t\t.db\t\t$bb\n"
                        "Loop:\n"
                        "\t\t.db\t\t$ef\n"
                        "\t\t.db\t\tLOW(Loop)\n"
                        "\t\t.db\t\tHIGH(Loop)\n");
    ASSERT_TRUE(img.Ok()) << Describe(img.ProblemList()[0]);
    const Symbol* loop = img.Find("Loop");
    ASSERT_NE(loop, nullptr);
    // Two bytes come before Loop, so it is 0x8000 + 2. Its own line adds no byte.
    EXPECT_EQ(loop->value, 0x8002);
    EXPECT_EQ(loop->bank, 9);
    EXPECT_TRUE(loop->isLabel);
    EXPECT_EQ(img.ByteAt(0x8000), 0xAA);
    EXPECT_EQ(img.ByteAt(0x8003), 0x02);
    EXPECT_EQ(img.ByteAt(0x8004), 0x80);
    // Words are read low byte first: $02 at 0x8003 and $80 at 0x8004 make 0x8002.
    EXPECT_EQ(img.WordAt(0x8003), 0x8002);
    EXPECT_EQ(img.ByteAt(0x8005), std::nullopt);
    EXPECT_EQ(img.ByteAt(0x7FFF), std::nullopt);
    // A word needs both its bytes: 0x8004 is the last one written, so there is no word there,
    // though ByteAt gives a value.
    EXPECT_EQ(img.WordAt(0x8004), std::nullopt);
}

// A leads through B to the label W, both defined ahead of it. W follows one data byte, so all
// three are 0x8001.
TEST(Image, EquatesFollowChainsAndTakeTheLabelsBank) {
    Image img = LinkOne("A:\t\t=\t\tB\n"
                        "B:\t\t=\t\tW\n"
                        "\t.db\t$00\n"
                        "W:\n"
                        "\t.db\t$00\n"
                        "N:\t=\t$1234\n"
                        "\t\t.dw\t\tA\n"
                        "\t\t.dw\t\tN\n"
                        "\t\t.db\t\tHIGH(N)\n",
                        12);
    ASSERT_TRUE(img.Ok()) << Describe(img.ProblemList()[0]);
    EXPECT_EQ(img.Find("A")->value, 0x8001);
    // The bank passes along the chain with the address, but an equate does not become a label. N
    // is a plain number and has no bank.
    EXPECT_EQ(img.Find("A")->bank, 12);
    EXPECT_FALSE(img.Find("A")->isLabel);
    EXPECT_EQ(img.Find("N")->bank, std::nullopt);
    EXPECT_EQ(img.WordAt(0x8002), 0x8001);
    EXPECT_EQ(img.WordAt(0x8004), 0x1234);
    // HIGH() works on a number as on an address: the high byte of $1234 is $12.
    EXPECT_EQ(img.ByteAt(0x8006), 0x12);
}

TEST(Image, SecondFileFollowsInTheNextBank) {
    // A reference whose low byte closes the first file and whose high byte opens the second.
    Image img = LinkTwo("Start:\n\t\t.db\t\t$01\n\t\t.db\t\tLOW(Later)\n",
                        "\t\t.db\t\tHIGH(Later)\nLater:\n\t\t.db\t\t$ff\n");
    // The first file has only 2 bytes, and linking accepts that. The check for a gap before the
    // second file is in check_output's Report.
    ASSERT_TRUE(img.Ok()) << Describe(img.ProblemList()[0]);
    ASSERT_EQ(img.Segments().size(), 2u);
    EXPECT_EQ(img.Segments()[1].origin, 0xA000u);
    EXPECT_EQ(img.Find("Later")->value, 0xA001);
    EXPECT_EQ(img.Find("Later")->bank, 10);
    EXPECT_EQ(img.Find("Start")->bank, 9);
    // Later is 0xA001, so its low byte $01 ends the first file and its high byte $A0 opens the
    // second.
    EXPECT_EQ(img.ByteAt(0x8001), 0x01);
    EXPECT_EQ(img.ByteAt(0xA000), 0xA0);
    EXPECT_EQ(img.ByteAt(0xA001), 0xFF);
    EXPECT_EQ(img.ByteAt(0x8002), std::nullopt); // the rest of the first page holds nothing
}

// Covers the three ways a symbol can fail to resolve, and what the image still holds afterwards.
TEST(Image, UndefinedDuplicateAndCyclicSymbolsAreReported) {
    Image undefined = LinkOne("\t.db\tLOW(Nowhere)\nX:\t=\tAlsoNowhere\n\t.dw\tGone\n");
    // The three names are used by a LOW(), an equate and a .dw, and each use is reported.
    EXPECT_EQ(Kinds(undefined.ProblemList()),
              (std::vector<ProblemKind>{ProblemKind::Undefined, ProblemKind::Undefined,
                                        ProblemKind::Undefined}));
    // A reference that cannot be resolved leaves its byte at zero.
    EXPECT_EQ(undefined.ByteAt(0x8000), 0x00);

    Image twice = LinkTwo("bass:\n\t.db\t$01\n", "bass:\n\t.db\t$02\n");
    ASSERT_EQ(Kinds(twice.ProblemList()), std::vector<ProblemKind>{ProblemKind::Duplicate});
    // The problem is charged to the file with the later definition.
    EXPECT_EQ(twice.ProblemList()[0].file, "song2.asm");
    EXPECT_EQ(twice.Find("bass")->value, 0x8000); // the first definition counts

    // Labels and equates share one set of names, so an equate may not reuse a label's.
    Image equateTwice = LinkOne("X:\n\t.db\t$01\nX:\t=\t$00\n");
    EXPECT_EQ(Kinds(equateTwice.ProblemList()), std::vector<ProblemKind>{ProblemKind::Duplicate});

    // The cycle is reported once, not once for each equate in it, and the LOW(A) that depends on
    // it adds no second problem.
    Image cycle = LinkOne("A:\t=\tB\nB:\t=\tA\n\t.db\tLOW(A)\n");
    EXPECT_EQ(Kinds(cycle.ProblemList()), std::vector<ProblemKind>{ProblemKind::Cycle});
}

// Builds n lines of one zero byte each, so the line count and the byte count are equal.
std::string DataLines(uint32_t n) {
    std::string s;
    for (uint32_t i = 0; i < n; ++i)
        s += "\t\t.db\t\t$00\n";
    return s;
}

TEST(Image, AFileHoldsOnePage) {
    // A page is 8192 bytes: a file that fills it exactly is accepted, and one byte more is a size
    // problem.
    EXPECT_TRUE(LinkOne(DataLines(8192)).Ok());
    Image over = LinkOne(DataLines(8193));
    ASSERT_EQ(Kinds(over.ProblemList()), std::vector<ProblemKind>{ProblemKind::Size});
    // 8188 byte lines and two .dw lines: 8192 bytes, exactly one page.
    EXPECT_TRUE(LinkOne(DataLines(8188) + "\t.dw\t$0000\n\t.dw\t$0000\n").Ok());
    // 8189 + 2 is 8191 counted lines but 8189 + 4 is 8193 bytes, so this fails only if the size is
    // measured in bytes, not in counted lines.
    Image page = LinkOne(DataLines(8189) + "\t.dw\t$0000\n\t.dw\t$0000\n");
    ASSERT_EQ(Kinds(page.ProblemList()), std::vector<ProblemKind>{ProblemKind::Size});
}

} // namespace
} // namespace plinkfold::image
