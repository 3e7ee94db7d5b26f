// The command line from the fuzzer's bytes: arguments split at NUL or newline bytes, run in
// a private folder that holds a few fixtures (a song with an include, the included part, a
// song that splits over two pages, one that reaches the 16K stop, an empty source, a
// folder). Arguments with a '/' are dropped, so every file argument, output and include stays
// inside the folder. Input that starts with the byte 0x01 runs the preview player instead,
// capped at half a second of audio.
//
// Beyond crashes: the exit status is 0 or 1, or 2 for no argument, an option value out of
// its range or an unknown warning; no source fixture is changed; no temporary file is left.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/warnings.h"
#include "compile/program.h"
#include "fuzz_folder.h"
#include "play/player.h"

namespace {

constexpr size_t kMaxArgs = 24;

const char* const kSong =
    ".WAVE bass\n0 4 8 12 16 20 24 28 31\n"
    ".ENVELOPE\n.ADSR\nL 31 D 10,-2 R 5\n.MOD\n1 2 -1\n.PITCH\n3 4\n"
    ".PERC\nC: E10 W3 T1000 P15,15 N0\n"
    ".TRACK intro\n.CHANNEL 0\nfill=c8d8\n.CHANNEL 1\nt120 o4 l8 v20 @0 @E0 ^ME0 ^PE0 (fill)\n"
    "loop:\n.INCLUDE \"part.mml\"\n/loop/\n"
    ".SUBTRACK\n.CHANNEL 5\n[2 c d ]\n";
const char* const kPart = "cdefgab > c < r4. & c\n";

// A channel of `notes` two-byte notes.
std::string Notes(int n) {
    std::string s = ".TRACK long\n.CHANNEL 1\nt200\n";
    for (int i = 0; i < n; ++i)
        s += i % 40 == 39 ? "c\n" : "c";
    return s + "\n";
}

struct Fixture {
    const char* name;
    std::string text;
};

const std::vector<Fixture>& FixtureFiles() {
    static const std::vector<Fixture> files = {
        {"song.mml", kSong},
        {"part.mml", kPart},
        {"big.mml", Notes(4200)},
        {"full.mml", Notes(8300)},
        {"empty.mml", "; nothing but a comment\n"},
    };
    return files;
}

void Fixtures() {
    for (const Fixture& f : FixtureFiles())
        plinkfold::fuzz::WriteFile(f.name, f.text);
    std::filesystem::create_directory("folder");
}

[[noreturn]] void Finding(const std::string& what) {
    std::fprintf(stderr, "plinkfold fuzz finding: %s\n", what.c_str());
    std::abort();
}

// An option whose value the compiler refuses: a bank outside 0 to 254, a message limit that
// is no whole number, or a warning that does not exist.
bool BadOption(const std::string& a) {
    if (a.compare(0, 2, "-W") == 0 && a != "-Wall" && a != "-Werror") {
        std::string name = a.substr(a.compare(0, 5, "-Wno-") == 0 ? 5 : 2);
        return !plinkfold::WarningNamed(name);
    }
    if (a.compare(0, 15, "--max-messages=") == 0) {
        std::string v = a.substr(15);
        return v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos;
    }
    if (a.compare(0, 2, "-b") != 0) return false;
    char* end = nullptr;
    long long v = std::strtoll(a.c_str() + 2, &end, 10);
    return v < 0 || v > 254;
}

// The names a run may write for an argument: the argument itself (an output named by an
// option), and the compiler's NAME.asm and NAME2.asm for a source.
bool NameGiven(const std::string& name, const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        if (name == a) return true;
        const size_t dot = a.find_last_of('.');
        const std::string stem = dot == std::string::npos ? a : a.substr(0, dot);
        if (name == stem + ".asm" || name == stem + "2.asm") return true;
    }
    return false;
}

// A temporary file as the writers name it: NAME.partXXXXXX, or the backup of a replaced
// output while a commit runs, NAME.oldXXXXXX.
bool TemporaryName(const std::string& name) {
    for (const std::string_view mark : {".part", ".old"}) {
        const size_t at = name.rfind(mark);
        if (at != std::string::npos && at > 0 && name.size() == at + mark.size() + 6) return true;
    }
    return false;
}

void CheckFolder(const std::vector<std::string>& args) {
    for (const Fixture& f : FixtureFiles()) {
        auto now = plinkfold::ReadWholeFile(f.name);
        if (!now || *now != f.text) Finding(std::string("the source ") + f.name + " was changed");
    }
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (TemporaryName(name) && !NameGiven(name, args))
            Finding("a temporary file was left: " + name);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    plinkfold::fuzz::EnterPrivateFolder(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    plinkfold::fuzz::EmptyFolder();
    Fixtures();
    std::vector<std::string> args;
    std::string current;
    auto finish = [&args, &current] {
        if (current.find('/') == std::string::npos && args.size() < kMaxArgs)
            args.push_back(current);
        current.clear();
    };
    const bool player = size > 0 && data[0] == 1;
    for (size_t i = player ? 1 : 0; i < size; ++i) {
        char c = static_cast<char>(data[i]);
        if (c == '\0' || c == '\n') {
            finish();
        } else {
            current += c;
        }
    }
    if (!current.empty()) finish();

    std::string console;
    int status = 0;
    if (player) {
        args.push_back("--seconds");
        args.push_back("0.5");
        plinkfold::Console out(&console);
        status = plinkfold::play::Player(out).Run(args);
        if (status != 0 && status != 1) Finding("player exit status " + std::to_string(status));
    } else {
        {
            plinkfold::Console out(&console);
            status = plinkfold::Program(out).Run(args);
        }
        bool anyBad = std::any_of(args.begin(), args.end(), BadOption);
        if (status < 0 || status > 2 || (status == 2 && !args.empty() && !anyBad) ||
            (args.empty() && status != 2))
            Finding("exit status " + std::to_string(status) + " for " +
                    std::to_string(args.size()) + " arguments");
    }
    CheckFolder(args);
    return 0;
}
