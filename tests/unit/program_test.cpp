// The command line: options from left to right, the banner, the exit statuses.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/version.h"
#include "compile/program.h"
#include "temp_dir.h"

namespace plinkfold {
namespace {

using testing::TempDir;
using Args = std::vector<std::string>;

// Runs the whole program in-process with a list of arguments and checks the console text, the exit
// status and the settings that are left at the end. RunWith makes a new Program for each call, so
// defaults apply again and no option carries over between runs. Arguments take effect where they
// stand: an option changes the files after it, not those before. Tests that name files write them
// to a temporary folder, and most pass -s first to keep the banner out of the expected text.
struct RunResult {
    std::string text;
    int status = -1;
    Settings settings;
};

// The settings are fetched after Run, so they show the state left by the last option that was
// handled.
RunResult RunWith(const Args& args) {
    RunResult r;
    Console console(&r.text);
    Program program(console);
    r.status = program.Run(args);
    r.settings = program.CurrentSettings();
    return r;
}

// The version comes from ProgramVersion(), so a new version number does not break the tests that
// compare the banner.
std::string Banner() {
    return std::string("plinkfold - convert mml file to pce playable data\n") + "version " +
           ProgramVersion() +
           "\n"
           "Free software under the MIT licence; see LICENSE.\n"
           "Reference: man plinkfold, and language.md in share/doc/plinkfold where it is "
           "installed\n"
           "\n";
}

TEST(Program, NoArgumentPrintsUsage) {
    RunResult r = RunWith({});
    EXPECT_EQ(r.text, "Useage: plinkfold <file>\n");
    EXPECT_EQ(r.status, kExitUsage);
}

TEST(Program, BankOption) {
    struct Case {
        const char* arg;
        int32_t bank;
    };
    // The number is read leniently: blanks before it and text after it are ignored, and no digits
    // at all gives 0. In `-b- 5` a blank follows the sign, so no number is found there either. 254
    // is the highest bank accepted.
    const Case cases[] = {
        {"-b", 0},  {"-b12x", 12}, {"-b12", 12}, {"-b+4", 4},    {"-b  7", 7},
        {"-bx", 0}, {"-b- 5", 0},  {"-b0", 0},   {"-b254", 254},
    };
    for (const Case& c : cases) {
        RunResult r = RunWith({c.arg});
        EXPECT_EQ(r.settings.bank, c.bank) << c.arg;
        EXPECT_EQ(r.text, "Changing to bank " + std::to_string(c.bank) + "\n") << c.arg;
        // An option with no file to compile is still a successful run, unlike an empty argument
        // list.
        EXPECT_EQ(r.status, kExitOk) << c.arg;
    }
    // The message is printed under -s too, once per option; the last one holds.
    RunResult r = RunWith({"-s", "-b3", "-b"});
    EXPECT_EQ(r.text, "Changing to bank 3\nChanging to bank 0\n");
    EXPECT_EQ(r.settings.bank, 0);
    // Bank 9 is the default when no -b is given.
    EXPECT_EQ(RunWith({}).settings.bank, 9);
}

TEST(Program, BankOutOfRangeStopsTheCommandLine) {
    TempDir dir;
    std::string song = dir.Write("song.mml", ".TRACK\n.CHANNEL 1\nc\n");
    // 255 is the first value past the top. The huge ones must be reported as out of range too, not
    // wrapped or clamped into a valid bank.
    for (const char* arg : {"-b-3", "-b255", "-b2147483647", "-b99999999999", "-b-99999999999"}) {
        RunResult r = RunWith({"-s", arg, song});
        // `arg + 2` skips the "-b": the message quotes the value as it was typed, so 99999999999
        // appears in full.
        EXPECT_EQ(r.text, std::string("Error: Bank ") + (arg + 2) + ": Out Of Range [0-254]\n")
            << arg;
        EXPECT_EQ(r.status, kExitUsage) << arg;
        // The song is named after the bad option, so a missing song.asm shows that the run stopped
        // before compiling it.
        EXPECT_FALSE(std::filesystem::exists(dir.At("song.asm"))) << arg;
    }
}

TEST(Program, MessageLimitOption) {
    TempDir dir;
    std::string song = dir.Write("song.mml", ".TRACK\n.CHANNEL 1\nV40 V41 V42\n");
    RunResult r = RunWith({"-s", "--max-messages=2", song});
    // Three volumes are out of range and the limit is 2: the third error, for V42, is replaced by
    // the line that says the file stops.
    EXPECT_EQ(r.text, "Error: Volume 40: Out Of Range [0-31]\n"
                      "Error: Volume 41: Out Of Range [0-31]\n"
                      "Error: More than 2 errors: stopping\n"
                      "Error Processing File [" +
                          song +
                          "]\n"
                          "Error Processing file " +
                          song + "\n");
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_EQ(r.settings.messageLimit, 2);
    r = RunWith({"-s", "-h", "--max-messages=0", song}); // -h: no sngInit.c in the working folder
    // With no limit the same three errors do not fail the file, so the status is ok. It is passing
    // the limit that makes the run above fail.
    EXPECT_EQ(r.status, kExitOk);
    r = RunWith({"-s", "--max-messages=x", song});
    EXPECT_EQ(r.text, "Error: --max-messages=x: the limit must be a whole number (0: none)\n");
    EXPECT_EQ(r.status, kExitUsage);
}

TEST(Program, HeaderOption) {
    struct Case {
        Args args;
        std::optional<std::string> prefix;
    };
    // A prefix needs text after `-h=`; the other forms turn the header on without one. The last
    // option decides, so a plain -h clears an earlier prefix. The first = ends the option name,
    // which leaves `a=b` as a whole prefix.
    const Case cases[] = {
        {{"-h"}, std::nullopt}, {{"-h="}, std::nullopt},          {{"-hxyz"}, std::nullopt},
        {{"-h=song"}, "song"},  {{"-h=abc", "-h"}, std::nullopt}, {{"-h=abc", "-h=def"}, "def"},
        {{"-h=a=b"}, "a=b"},
    };
    for (const Case& c : cases) {
        RunResult r = RunWith(c.args);
        EXPECT_TRUE(r.settings.header) << c.args.back();
        EXPECT_EQ(r.settings.labelPrefix, c.prefix) << c.args.back();
        EXPECT_EQ(r.text, "") << c.args.back();
    }
    EXPECT_FALSE(RunWith({"-v"}).settings.header);
}

TEST(Program, VerboseAndSilent) {
    struct Case {
        Args args;
        bool verbose, silent;
    };
    // The two options are not mirror images: -s switches verbose off, but -v leaves silent on.
    // That is why `-v -s` ends up only silent while `-s -v` ends up with both.
    const Case cases[] = {
        {{"-v"}, true, false},
        {{"-s"}, false, true},
        {{"-v", "-s"}, false, true},
        {{"-s", "-v"}, true, true},
        {{"-s", "-v", "-s"}, false, true},
        {{"-vv"}, false, false}, // not an option: compiled as a file name
    };
    for (const Case& c : cases) {
        RunResult r = RunWith(c.args);
        EXPECT_EQ(r.settings.verbose, c.verbose) << c.args.size();
        EXPECT_EQ(r.settings.silent, c.silent) << c.args.size();
    }
}

TEST(Program, HelpAndVersionEndTheRun) {
    TempDir dir;
    // The file is never created, so going on past --help or --version would print an error about
    // opening it.
    std::string missing = dir.At("missing.mml");
    RunResult help = RunWith({"--help", missing});
    EXPECT_EQ(help.status, kExitOk);
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // the usage line.
    EXPECT_EQ(help.text.rfind("Useage: plinkfold <file>\n", 0), 0u);
    EXPECT_EQ(help.text.find("Error"), std::string::npos);
    RunResult version = RunWith({"--version", missing});
    EXPECT_EQ(version.status, kExitOk);
    EXPECT_EQ(version.text, std::string("plinkfold ") + ProgramVersion() + "\n");
}

TEST(Program, BannerOnceBeforeTheFirstFileCompiledWithoutSilent) {
    TempDir dir;
    // A file with no content still counts as processed and does not fail the run.
    std::string a = dir.Write("a.mml", "; only a comment\n\n");
    std::string b = dir.Write("b.mml", "");
    RunResult r = RunWith({a, b});
    EXPECT_EQ(r.text, Banner() + "Processing [" + a + "]\nProcessing [" + b + "]\n");
    EXPECT_EQ(r.status, kExitOk);

    // Silent for the first file: the banner comes before the first file read without -s,
    // which here never happens.
    r = RunWith({"-s", a, b});
    EXPECT_EQ(r.text, "");
}

TEST(Program, EmptySourceTraceOnlyForFilesAfterVerbose) {
    TempDir dir;
    std::string a = dir.Write("a.mml", "   \n;x\n");
    // The same file is given on both sides of -v. One trace line in the output, not two, shows
    // that the first pass ran before verbose was on.
    RunResult r = RunWith({"-s", a, "-v", a});
    EXPECT_EQ(r.text, "File [" + a + "] Empty\n");
    EXPECT_EQ(r.status, kExitOk);
}

TEST(Program, AFailedFileGivesStatusOneAndTheLoopGoesOn) {
    TempDir dir;
    std::string missing = dir.At("missing.mml");
    std::string empty = dir.Write("empty.mml", "");
    // `-x` is not a known option, so it is taken as a file name and fails to open. Its message,
    // coming after the one for the missing file, shows that the loop went on.
    RunResult r = RunWith({"-s", missing, empty, "-x"});
    EXPECT_EQ(r.text, "Error Opening " + missing +
                          "\nReason: No such file or directory\nError Processing file " + missing +
                          "\nError Opening -x\nReason: No such file or directory\nError "
                          "Processing file -x\n");
    EXPECT_EQ(r.status, kExitFailed);

    // At("") names the folder itself, which fails with a different reason than a missing file.
    r = RunWith({"-s", dir.At("")});
    EXPECT_EQ(r.text, "Error Opening " + dir.At("") +
                          "\nReason: Is a directory\nError Processing file " + dir.At("") + "\n");
    EXPECT_EQ(r.status, kExitFailed);
}

} // namespace
} // namespace plinkfold
