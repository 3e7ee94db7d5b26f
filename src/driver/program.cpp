/*
 * Works through the command line from left to right in a single pass: an option changes the shared
 * settings, and a file argument is compiled at once with the settings as they stand. An option
 * therefore has no effect on files named before it. Settings and counters outlast the single
 * compile runs, so generated names continue from file to file. A failed file is remembered for the
 * exit code and the next argument is still handled, whereas an output limit abort ends the whole
 * run.
 */
#include "driver/program.h"

#include "driver/compile_run.h"
#include "input/chars.h"

#ifndef PLINKFOLD_VERSION
#error "PLINKFOLD_VERSION must be defined by the build"
#endif

namespace plinkfold {

const char* programVersion() {
    return PLINKFOLD_VERSION;
}

namespace {

constexpr const char* kUsage = "Useage: plinkfold <file>";

// Decimal value of an option: leading blanks and a sign accepted, stops at the first
// non-digit, no digits give 0; saturates at the 32-bit limits.
int32_t optionNumber(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
        ++i;
    bool negative = false;
    // The sign is consumed whichever it is, and only a minus sets the flag: "-12" gives -12, "+12"
    // gives 12.
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    DecimalAccumulator acc;
    while (i < s.size() && isDigit(signedChar(s[i])))
        acc.addDigit(s[i++] - '0');
    return acc.value(negative);
}

} // namespace

void Program::disclaimer() {
    if (!settings_.show_disclaimer) return;
    // Cleared on first use, so several files in one run show the banner once.
    settings_.show_disclaimer = false;
    console_.line(MsgKind::Progress, "plinkfold - convert mml file to pce playable data");
    console_.line(MsgKind::Progress, std::string("version ") + programVersion());
    console_.line(MsgKind::Progress, "Free software under the MIT licence; see LICENSE.");
    console_.line(MsgKind::Progress, "Language reference: docs/language.md; manual: man plinkfold");
    console_.line(MsgKind::Progress, "");
}

void Program::checkHeader(const std::string& rest) {
    // Dropping the old prefix first lets a later plain -h cancel an earlier -h=NAME. With "="
    // alone the size test fails and no prefix is set.
    settings_.hdrName.reset();
    if (rest.size() > 1 && rest[0] == '=') settings_.hdrName = rest.substr(1);
}

void Program::printHelp() {
    console_.line(MsgKind::Progress, kUsage);
    console_.text(MsgKind::Progress,
                  "Compiles each MML file to <file>.asm and sngInit.c, left to right.\n"
                  "Options act on the files that follow them:\n"
                  "  -v           verbose: trace every line and command\n"
                  "  -s           silent: no banner or progress lines (turns -v off)\n"
                  "  -h           write a song header block instead of sngInit.c\n"
                  "  -h=NAME      the same, and prefix every label with NAME_\n"
                  "  -bN          place the song data from bank N on (default 9)\n"
                  "  --positions  start each error and warning with FILE:LINE:COL:\n"
                  "  --help       print this help and exit\n"
                  "  --version    print the version and exit\n");
}

int Program::run(const std::vector<std::string>& args) {
    settings_.verbose = false;
    settings_.BankNumber = 9;
    if (args.empty()) {
        console_.line(MsgKind::RunError, kUsage);
        return kExitUsage;
    }
    bool failed = false;
    try {
        for (const std::string& arg : args) {
            // --help and --version end the run; a file that failed before them still counts.
            if (arg == "--help") {
                printHelp();
                return failed ? kExitFailed : kExitOk;
            }
            if (arg == "--version") {
                console_.line(MsgKind::Progress, std::string("plinkfold ") + programVersion());
                return failed ? kExitFailed : kExitOk;
            }
            if (arg == "--positions") {
                settings_.positions = true;
            } else if (arg == "-v") {
                settings_.verbose = true;
            } else if (arg == "-s") {
                settings_.verbose = false;
                settings_.silent = true;
            } else if (arg.compare(0, 2, "-h") == 0) {
                // Matched by its first two characters, so whatever follows -h goes to
                // checkHeader(), which uses it only when it starts with '='. --help does not come
                // here: its second character is another dash.
                settings_.gen_header = true;
                checkHeader(arg.substr(2));
            } else if (arg.compare(0, 2, "-b") == 0) {
                // "-b12" passes "12" on and selects bank 12; a bare "-b" has no digits and selects
                // bank 0.
                settings_.BankNumber = optionNumber(arg.substr(2));
                console_.text(MsgKind::Progress,
                              strprintf("Changing to bank %d\n", settings_.BankNumber));
            } else {
                if (!settings_.silent) disclaimer();
                // A fresh run for each file: reader, writer, song and instrument state end with
                // it, while settings, counters and console carry over.
                CompileRun run(settings_, counters_, console_);
                if (run.ProcessFile(arg) == 0) {
                    console_.text(MsgKind::RunError,
                                  strprintf("Error Processing file %s\n", arg.c_str()));
                    failed = true;
                }
            }
        }
    } catch (const OutputLimitAbort&) {
        console_.flush();
        return kExitFailed;
    }
    console_.flush();
    return failed ? kExitFailed : kExitOk;
}

} // namespace plinkfold
