// The song image against its text: for every source of every golden case, the assembler text
// rendered from the image reads back (image::ParseAsm) into exactly the labels, equates and
// data the player links from the image itself, so the player plays the bytes the target
// gets; and the files the compiler writes (their text rendered as the run goes, no statements
// kept) are that rendering. The song a compile in memory builds as it goes is the song of the
// statements a compile keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/files.h"
#include "compile/compile.h"
#include "compile/compile_run.h"
#include "format/layout.h"
#include "image/asm_file.h"
#include "play/song_source.h"

namespace plinkfold::play {
namespace {

namespace fs = std::filesystem;

// The case's settings that shape the image: -h, -h=NAME and -bN from its command line.
Settings SettingsOf(const fs::path& caseDir) {
    Settings settings;
    settings.silent = true;
    std::ifstream cmd(caseDir / "cmd");
    std::string word;
    while (cmd >> word) {
        if (word == "-h") {
            settings.header = true;
        } else if (word.rfind("-h=", 0) == 0) {
            settings.header = true;
            settings.labelPrefix = word.substr(3);
        } else if (word.size() > 2 && word.rfind("-b", 0) == 0 &&
                   word.find_first_not_of("0123456789", 2) == std::string::npos) {
            settings.bank = std::stoi(word.substr(2));
        }
    }
    return settings;
}

// Calls `each(caseDir, source, settings)` for every MML source of every golden case.
template <typename Each> void ForEachGoldenSource(Each&& each) {
    for (const auto& caseEntry : fs::directory_iterator(PLINKFOLD_GOLDEN_CASES)) {
        const fs::path input = caseEntry.path() / "input";
        if (!fs::is_directory(input)) continue;
        const Settings settings = SettingsOf(caseEntry.path());
        for (const auto& entry : fs::recursive_directory_iterator(input))
            if (entry.path().extension() == ".mml" && entry.is_regular_file())
                each(caseEntry.path(), entry.path(), settings);
    }
}

// The files as the compiler writes them: each statement's text written as it is made, the
// statements not kept.
std::map<std::string, std::string> WrittenFiles(const std::string& path, const Settings& settings) {
    DiskFileSystem disk;
    Counters counters;
    MemoryOutputSink sink;
    DiagnosticList diagnostics;
    CompileRun run(settings, counters, disk, sink, diagnostics);
    run.SetKeepStatements(false);
    run.ProcessFile(path);
    return sink.Files();
}

TEST(ImageRoundTrip, EveryGoldenSourceReadsBackAsItsImage) {
    size_t files = 0;
    ForEachGoldenSource([&](const fs::path& caseDir, const fs::path& source,
                            const Settings& settings) {
        DiskFileSystem disk;
        const CompileResult r = Compile(source.string(), disk, settings);
        if (!r.compiled) return;
        const std::map<std::string, std::string> written = WrittenFiles(source.string(), settings);
        EXPECT_EQ(written.size(), r.image.files.size() + (r.image.init ? 1 : 0));
        if (r.image.init) {
            ASSERT_EQ(written.count(r.initPath), 1u);
            EXPECT_EQ(written.at(r.initPath), r.File(r.initPath));
        }
        for (const ImageFile& f : r.image.files) {
            SCOPED_TRACE(caseDir.filename().string() + ": " + f.name);
            const std::string text = Render(f);
            ASSERT_EQ(written.count(f.name), 1u);
            EXPECT_EQ(written.at(f.name), text);
            EXPECT_EQ(r.File(f.name), text);
            const image::AsmFile read = image::ParseAsm(text, BaseName(f.name));
            const image::AsmFile linked = AsmFileOf(f);
            EXPECT_EQ(read.labels, linked.labels);
            EXPECT_EQ(read.equates, linked.equates);
            EXPECT_EQ(read.data, linked.data);
            EXPECT_EQ(read.references, linked.references);
            EXPECT_EQ(read.names, linked.names);
            EXPECT_EQ(read.dataLines, linked.dataLines);
            EXPECT_EQ(read.problems, linked.problems);
            EXPECT_EQ(read.Size(), f.size);
            EXPECT_TRUE(read == linked);
            ++files;
        }
    });
    // The cases hold songs with data, split songs and header blocks among them.
    EXPECT_GT(files, 50u);
}

// The song built from the statements as a compile in memory tells them (its data bytes told
// in runs, no statements kept) against the one built from the statements a compile keeps:
// the same files, and the same place in the source for every address of the two pages.
TEST(ImageRoundTrip, TheSongToldAsItCompilesIsTheSongOfTheKeptStatements) {
    size_t songs = 0;
    ForEachGoldenSource(
        [&](const fs::path& caseDir, const fs::path& source, const Settings& settings) {
            SCOPED_TRACE(caseDir.filename().string() + ": " + source.string());
            DiskFileSystem disk;
            SongBuilder told;
            const CompileResult toldRun = Compile(source.string(), disk, settings, &told);
            const CompileResult kept = Compile(source.string(), disk, settings);
            ASSERT_EQ(toldRun.compiled, kept.compiled);
            if (!kept.compiled) return;
            SongBuilder stated;
            for (const ImageFile& f : kept.image.files)
                for (const ImageItem& item : f.items)
                    stated.Statement(f, item);
            const std::vector<image::PlacedFile> a = told.TakeFiles();
            const std::vector<image::PlacedFile> b = stated.TakeFiles();
            ASSERT_EQ(a.size(), b.size());
            for (size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i].bank, b[i].bank);
                EXPECT_EQ(a[i].origin, b[i].origin);
                EXPECT_TRUE(a[i].file == b[i].file) << a[i].file.path;
            }
            const SourceMap toldMap = told.TakeSources();
            const SourceMap statedMap = stated.TakeSources();
            for (uint32_t address = format::kFirstOrigin;
                 address < format::kSecondOrigin + format::kPageSize; ++address)
                ASSERT_EQ(toldMap.At(address), statedMap.At(address)) << address;
            if (!a.empty()) ++songs;
        });
    EXPECT_GT(songs, 50u);
}

} // namespace
} // namespace plinkfold::play
