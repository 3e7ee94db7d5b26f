/*
 * Walks the arguments once from left to right and changes the settings in place, so that an option
 * acts on the files after it and not on those before. An argument that is no option is compiled at
 * once, with a sink and a run of its own, while the settings, the counters and the list of written
 * files carry over to the next. A file that fails is remembered and the walk goes on. A bad option
 * value, --help, --version or a run that stopped ends it there.
 */
#include "compile/program.h"

#include "base/chars.h"
#include "base/numbers.h"
#include "base/text.h"
#include "base/version.h"
#include "compile/compile_run.h"
#include "input/file_system.h"
#include "output/sink.h"

namespace plinkfold {

namespace {

// Spelt so on purpose: scripts that read the usage line know it by this text.
constexpr const char* kUsage = "Useage: plinkfold <file>";

constexpr int32_t kMaxBank = 254;

} // namespace

// Messages of the command line itself: they are about no place in a source.
void Program::Say(Severity severity, std::string text) {
    console_.Report({severity, std::move(text), std::nullopt, {}});
}

void Program::Disclaimer() {
    if (!settings_.showBanner) return;
    // Cleared so that the banner comes once, however many files follow.
    settings_.showBanner = false;
    Say(Severity::Progress, "plinkfold - convert mml file to pce playable data");
    Say(Severity::Progress, std::string("version ") + ProgramVersion());
    Say(Severity::Progress, "Free software under the MIT licence; see LICENSE.");
    Say(Severity::Progress,
        "Reference: man plinkfold, and language.md in share/doc/plinkfold where it is installed");
    Say(Severity::Progress, "");
}

// Takes what follows -h: "=SONG" sets the prefix SONG, while an empty rest or a lone "=" leaves
// none. The reset comes first, so a later plain -h drops the prefix of an earlier one.
void Program::CheckHeader(const std::string& rest) {
    settings_.labelPrefix.reset();
    if (rest.size() > 1 && rest[0] == '=') settings_.labelPrefix = rest.substr(1);
}

void Program::PrintHelp() {
    Say(Severity::Progress, std::string(kUsage));
    const std::string help =
        "Compiles each MML file to <file>.asm and sngInit.c, left to right.\n"
        "Options act on the files that follow them:\n"
        "  -v           verbose: trace every line and command\n"
        "  -s           silent: no banner or progress lines (turns -v off)\n"
        "  -h           write a song header block instead of sngInit.c\n"
        "  -h=NAME      the same, and prefix every label with NAME_\n"
        "  -bN          place the song data from bank N on (0 to 254, default 9)\n"
        "  --max-messages=N\n"
        "               stop a file after N errors, and show N warnings at most\n"
        "               (default 1000, 0: no limit)\n"
        "  --positions  start each error and warning with FILE:LINE:COL:\n"
        "  -WNAME       turn the warning NAME on (all are on by default)\n"
        "  -Wno-NAME    turn the warning NAME off\n"
        "  -Wall        turn every warning on\n"
        "  -w           turn every warning off: the compiler's own messages only\n"
        "  -Werror      fail a file on any warning or replaced value\n"
        "  -Werror=NAME fail a file on the warning NAME (and turn it on)\n"
        "  -Wno-error=NAME\n"
        "               leave the warning NAME a warning under -Werror\n"
        "  --help       print this help and exit\n"
        "  --version    print the version and exit\n"
        "The warnings:\n" +
        WarningHelp();
    // The warnings' own help is joined on first, and the whole is then said line by line, each
    // line as a message of its own.
    for (std::string_view line : SplitLines(help))
        Say(Severity::Progress, std::string(line));
}

int Program::Run(const std::vector<std::string>& args) {
    // Verbose and the bank start from these values whatever settings the constructor was given;
    // the other settings keep what they had.
    settings_.verbose = false;
    settings_.bank = format::kDefaultBank;
    if (args.empty()) {
        Say(Severity::Error, std::string(kUsage));
        return kExitUsage;
    }
    DiskFileSystem disk;
    bool failed = false;
    for (const std::string& arg : args) {
        // --help and --version end the run; a file that failed before them still counts.
        if (arg == "--help") {
            PrintHelp();
            return failed ? kExitFailed : kExitOk;
        }
        if (arg == "--version") {
            Say(Severity::Progress, std::string("plinkfold ") + ProgramVersion());
            return failed ? kExitFailed : kExitOk;
        }
        if (arg == "--positions") {
            settings_.positions = true;
        } else if (arg == "-v") {
            settings_.verbose = true;
        } else if (arg == "-s") {
            settings_.verbose = false;
            // No option clears silent again, so it holds for all files that follow, even if a
            // later -v sets verbose.
            settings_.silent = true;
        } else if (arg.compare(0, 2, "-h") == 0) {
            settings_.header = true;
            // The match on two characters makes substr(2) valid; for a plain -h it is empty.
            CheckHeader(arg.substr(2));
        } else if (arg.compare(0, 2, "-b") == 0) {
            // The bank goes into a byte-wide mapping register, and a second file takes the
            // next bank: 0 to 254.
            int32_t bank = OptionNumber(arg.substr(2));
            if (bank < 0 || bank > kMaxBank) {
                Say(Severity::Error, Strprintf("Error: Bank %s: Out Of Range [0-%d]",
                                               arg.substr(2).c_str(), kMaxBank));
                console_.Flush();
                return kExitUsage;
            }
            // The bank stays for every later file until another -b changes it.
            settings_.bank = bank;
            Say(Severity::Info, Strprintf("Changing to bank %d", settings_.bank));
        } else if (const WarningOption w =
                       ApplyWarningOption(arg, settings_.warnings, settings_.noWarnings);
                   w != WarningOption::NotOne) {
            // A known warning option has already been applied by the call in the condition, so
            // only the unknown name is left to deal with.
            if (w == WarningOption::UnknownName) {
                Say(Severity::Error, Strprintf("Error: Unknown warning %s: the warnings are %s",
                                               arg.c_str(), WarningNameList().c_str()));
                console_.Flush();
                return kExitUsage;
            }
        } else if (arg.compare(0, 15, "--max-messages=") == 0) {
            auto limit = DigitsNumber(std::string_view(arg).substr(15), 9);
            if (!limit) {
                Say(Severity::Error,
                    Strprintf("Error: %s: the limit must be a whole number (0: none)",
                              arg.c_str()));
                console_.Flush();
                return kExitUsage;
            }
            settings_.messageLimit = static_cast<int>(*limit);
        } else {
            // The banner waits for the first file, so an -s before that file suppresses it, and a
            // command line of options alone shows none.
            if (!settings_.silent) Disclaimer();
            // Set anew for each file, so --positions leaves the messages of the files before it as
            // they were.
            console_.SetPositions(settings_.positions);
            // The sink lives for one file, but written_ outlives it and gives each new sink the
            // outputs of the files compiled earlier in this run.
            FileOutputSink files(&written_);
            CompileRun run(settings_, counters_, disk, files, console_);
            run.SetKeepStatements(false);
            if (run.ProcessFile(arg) == 0) {
                // A stopped run ends the program: the files after it on the command line are not
                // compiled. After any other failure the loop goes on, and the failure shows in the
                // exit status at the end.
                if (run.Stopped()) {
                    console_.Flush();
                    return kExitFailed;
                }
                Say(Severity::Error, Strprintf("Error Processing file %s", arg.c_str()));
                failed = true;
            }
        }
    }
    console_.Flush();
    return failed ? kExitFailed : kExitOk;
}

} // namespace plinkfold
