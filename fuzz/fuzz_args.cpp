// The command line from the fuzzer's bytes: arguments split at NUL or newline bytes, run in
// a private folder that holds a few fixtures (a song with an include, the included part, an
// empty source, a folder). Arguments with a '/' are dropped, so every file argument, output
// and include stays inside the folder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "compile/program.h"
#include "fuzz_folder.h"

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

void fixtures() {
    plinkfold::fuzz::writeFile("song.mml", kSong);
    plinkfold::fuzz::writeFile("part.mml", kPart);
    plinkfold::fuzz::writeFile("empty.mml", "; nothing but a comment\n");
    std::filesystem::create_directory("folder");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    plinkfold::fuzz::enterPrivateFolder(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    plinkfold::fuzz::emptyFolder();
    fixtures();
    std::vector<std::string> args;
    std::string current;
    auto finish = [&args, &current] {
        if (current.find('/') == std::string::npos && args.size() < kMaxArgs)
            args.push_back(current);
        current.clear();
    };
    for (size_t i = 0; i < size; ++i) {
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
    {
        plinkfold::Console out(&console);
        status = plinkfold::Program(out).run(args);
    }
    if (status < 0 || status > 2 || (status == 2) != args.empty()) {
        std::fprintf(stderr, "plinkfold fuzz finding: exit status %d for %zu arguments\n", status,
                     args.size());
        std::abort();
    }
    return 0;
}
