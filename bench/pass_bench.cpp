// The player's one pass, measured: the demo's four bars grown to 40 and 400 bars (each
// channel's loop body written 10 and 100 times), played by plinkfold-play as a child process
// for MML -> VGM, MML -> WAV and --info. Each case runs interleaved with its floor: this
// program writing the same number of bytes to the same place with one buffered write loop.
// Reported: the median wall and CPU time and the peak memory of the runs.
//
// usage: plinkfold_pass_bench [--runs N] [--play PATH] [--demo PATH]
// The goals at the end (exit status 1 when one is missed): VGM of 400 bars within 21 ms,
// --info of 400 bars within 5.5 ms, the WAV of 400 bars at 1500 times real time or more on
// one core and within 4 times its floor, the VGM's peak memory no more than the WAV's.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "grown_song.h"
#include "spawn.h"

namespace {

namespace fs = std::filesystem;
using plinkfold::bench::Grown;
using plinkfold::bench::Sample;
using plinkfold::bench::Spawn;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Measure {
    double wall = 0, cpu = 0;
    long peakKb = 0;
    int status = 0;
};

struct Row {
    std::string name;
    uintmax_t bytes = 0; // of the output
    Measure run, floor;
};

// The floor: `bytes` bytes written to `path` in one buffered loop of 64 KB blocks.
int WriteFloor(uintmax_t bytes, const char* path) {
    std::FILE* f = std::strcmp(path, "-") == 0 ? stdout : std::fopen(path, "wb");
    if (f == nullptr) return 1;
    std::array<char, 1 << 16> block{};
    std::fill(block.begin(), block.end(), 'x');
    while (bytes > 0) {
        const size_t n = static_cast<size_t>(std::min<uintmax_t>(bytes, block.size()));
        if (std::fwrite(block.data(), 1, n, f) != n) return 1;
        bytes -= n;
    }
    return std::fclose(f) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--floor")
        return WriteFloor(std::strtoull(argv[2], nullptr, 10), argv[3]);
    int runs = 9;
    std::string play = PLINKFOLD_PLAY_BIN;
    std::string demoPath = PLINKFOLD_SOURCE_DIR "/examples/demo.mml";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--play" && i + 1 < argc) {
            play = fs::absolute(argv[++i]).string();
        } else if (a == "--demo" && i + 1 < argc) {
            demoPath = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: plinkfold_pass_bench [--runs N] [--play PATH] [--demo PATH]\n");
            return 2;
        }
    }
    std::ifstream demoFile(demoPath);
    std::stringstream demo;
    demo << demoFile.rdbuf();
    if (demo.str().empty()) {
        std::fprintf(stderr, "cannot read %s\n", demoPath.c_str());
        return 2;
    }
    std::string templ = (fs::temp_directory_path() / "plinkfold-pass-bench-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path root = templ;
    const std::string self = fs::read_symlink("/proc/self/exe").string();

    struct Case {
        std::string name;
        int bars;
        std::vector<std::string> args; // after the program
        std::string output;            // the file it writes; "" for the console text
    };
    const std::vector<Case> cases = {
        {"MML -> VGM, 40 bars", 40, {"--info", "--vgm", "song.vgm", "song.mml"}, "song.vgm"},
        {"MML -> VGM, 400 bars", 400, {"--info", "--vgm", "song.vgm", "song.mml"}, "song.vgm"},
        {"--info, 40 bars", 40, {"--info", "song.mml"}, ""},
        {"--info, 400 bars", 400, {"--info", "song.mml"}, ""},
        {"MML -> WAV, 40 bars", 40, {"-o", "song.wav", "song.mml"}, "song.wav"},
        {"MML -> WAV, 400 bars",
         400,
         {"-o", "song.wav", "--seconds", "900", "song.mml"},
         "song.wav"},
    };
    std::vector<Row> rows;
    for (const Case& c : cases) {
        const fs::path dir = root / std::to_string(rows.size());
        fs::create_directory(dir);
        std::ofstream(dir / "song.mml") << Grown(demo.str(), c.bars / 4);
        std::vector<std::string> command{play};
        command.insert(command.end(), c.args.begin(), c.args.end());
        Spawn(command, dir, dir / "console.txt"); // once, for the size of what it writes
        const fs::path written = c.output.empty() ? dir / "console.txt" : dir / c.output;
        Row r;
        r.name = c.name;
        r.bytes = fs::file_size(written);
        const std::vector<std::string> floorArgv{self, "--floor", std::to_string(r.bytes),
                                                 c.output.empty() ? "-" : "floor.out"};
        std::vector<double> wall, cpu, floorWall, floorCpu;
        for (int i = 0; i < runs; ++i) {
            Sample s = Spawn(command, dir, dir / "console.txt");
            Sample f = Spawn(floorArgv, dir, dir / "floor.txt");
            wall.push_back(s.seconds);
            cpu.push_back(s.cpu);
            floorWall.push_back(f.seconds);
            floorCpu.push_back(f.cpu);
            r.run.peakKb = std::max(r.run.peakKb, s.peakKb);
            r.floor.peakKb = std::max(r.floor.peakKb, f.peakKb);
            r.run.status = std::max(r.run.status, s.status);
        }
        r.run.wall = Median(wall);
        r.run.cpu = Median(cpu);
        r.floor.wall = Median(floorWall);
        r.floor.cpu = Median(floorCpu);
        rows.push_back(r);
        fs::remove_all(dir);
    }
    fs::remove_all(root);

    std::printf("%-22s %11s %10s %10s %9s %10s %9s %7s\n", "case", "output", "wall", "CPU", "peak",
                "floor", "floor pk", "ratio");
    bool bad = false;
    for (const Row& r : rows) {
        std::printf("%-22s %9.1fKB %8.1fms %8.1fms %6.1f MB %8.1fms %6.1f MB %7.2f%s\n",
                    r.name.c_str(), static_cast<double>(r.bytes) / 1024, r.run.wall * 1e3,
                    r.run.cpu * 1e3, static_cast<double>(r.run.peakKb) / 1024, r.floor.wall * 1e3,
                    static_cast<double>(r.floor.peakKb) / 1024, r.run.wall / r.floor.wall,
                    r.run.status == 0 ? "" : "  (exit status not 0)");
        if (r.run.status != 0) bad = true;
    }
    const Row& vgm = rows[1];
    const Row& info = rows[3];
    const Row& wav = rows[5];
    // The WAV holds 16-bit stereo at 44.1 kHz after its 44-byte header.
    const double audio = static_cast<double>(wav.bytes - 44) / (4 * 44100.0);
    auto goal = [&bad](bool met, const std::string& text) {
        std::printf("%s %s\n", met ? "goal met:   " : "goal MISSED:", text.c_str());
        bad = bad || !met;
    };
    std::printf("\n");
    char line[200];
    std::snprintf(line, sizeof line, "MML -> VGM, 400 bars: %.1f ms (at most 21 ms)",
                  vgm.run.wall * 1e3);
    goal(vgm.run.wall <= 0.021, line);
    std::snprintf(line, sizeof line, "--info, 400 bars: %.1f ms (at most 5.5 ms)",
                  info.run.wall * 1e3);
    goal(info.run.wall <= 0.0055, line);
    std::snprintf(line, sizeof line,
                  "MML -> WAV, 400 bars: %.1f s of audio at %.0f times real time on one core "
                  "(at least 1500)",
                  audio, audio / wav.run.cpu);
    goal(audio / wav.run.cpu >= 1500, line);
    std::snprintf(line, sizeof line, "MML -> WAV, 400 bars: %.2f times its floor (at most 4)",
                  wav.run.wall / wav.floor.wall);
    goal(wav.run.wall <= 4 * wav.floor.wall, line);
    std::snprintf(line, sizeof line,
                  "peak memory, 400 bars: VGM %.1f MB, WAV %.1f MB (the VGM's at most the WAV's)",
                  static_cast<double>(vgm.run.peakKb) / 1024,
                  static_cast<double>(wav.run.peakKb) / 1024);
    goal(vgm.run.peakKb <= wav.run.peakKb, line);
    return bad ? 1 : 0;
}
