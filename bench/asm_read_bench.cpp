// The player's memory on a compiled file just under its bound: a compiled song followed by
// lines of one kind up to 8.3 MB (comments, data lines, labels, equates, references, lines in
// no known form, NUL bytes), each read by `plinkfold-play --info` as a child process. Reports
// the peak resident size of each and its multiple of the file's size.
//
// usage: plinkfold_asm_read_bench [--plinkfold PATH] [--play PATH]
// The check at the end: every file is read within 16 times its size. Exit status 1 when it
// fails.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "spawn.h"

namespace {

namespace fs = std::filesystem;
using plinkfold::bench::Sample;
using plinkfold::bench::Spawn;

constexpr size_t kFileBytes = 8300000; // under the player's 8 MiB bound
constexpr double kMostTimes = 16;

std::string ReadText(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The song's text, then lines made by `line(i)` while they fit.
void Fill(const fs::path& p, const std::string& song,
          const std::function<std::string(size_t)>& line) {
    std::ofstream f(p, std::ios::binary);
    f << song;
    size_t size = song.size();
    for (size_t i = 0;; ++i) {
        const std::string l = line(i);
        if (size + l.size() > kFileBytes) break;
        f << l;
        size += l.size();
    }
}

// The pieces end to end.
std::string Join(std::initializer_list<std::string_view> pieces) {
    std::string out;
    for (std::string_view p : pieces)
        out += p;
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string l; std::getline(s, l);)
        out.push_back(l);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    std::string compiler = PLINKFOLD_BIN, play = PLINKFOLD_PLAY_BIN;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--plinkfold") == 0) compiler = argv[i + 1];
        if (std::strcmp(argv[i], "--play") == 0) play = argv[i + 1];
    }
    char templ[] = "/tmp/plinkfold-asm-bench-XXXXXX";
    if (mkdtemp(templ) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path dir = templ;
    {
        std::ofstream mml(dir / "song.mml");
        mml << ".TRACK 0 long\n.CHANNEL 1\nt200 V31\n";
        for (int i = 0; i < 100; ++i)
            mml << std::string(40, 'c') << "\n";
    }
    if (Spawn({compiler, "-s", "song.mml"}, dir, dir / "console.txt").status != 0) {
        std::fprintf(stderr, "the song does not compile\n");
        return 2;
    }
    const std::string song = ReadText(dir / "song.asm");
    const std::vector<std::string> songLines = Lines(song);
    std::vector<std::string> data, labels;
    for (const std::string& l : songLines) {
        if (l.find(".db") != std::string::npos || l.find(".dw") != std::string::npos)
            data.push_back(Join({l, "\n"}));
        if (!l.empty() && l.back() == ':') labels.push_back(Join({l, "\n"}));
    }
    struct Shape {
        const char* name;
        std::function<std::string(size_t)> line;
    };
    const std::vector<Shape> shapes = {
        {"comments",
         [](size_t i) {
             return Join({"; a comment line of the song ", std::to_string(i), "\n"});
         }},
        {"the song's lines as comments",
         [&](size_t i) {
             return Join({";", songLines[i % songLines.size()], "\n"});
         }},
        {"the song's data lines, repeated", [&](size_t i) { return data[i % data.size()]; }},
        {"32 bytes a .db line",
         [](size_t) {
             std::string l = "\t.db 0";
             for (int k = 1; k < 32; ++k)
                 l += ",0";
             return Join({l, "\n"});
         }},
        {".dw of a new symbol a line",
         [](size_t i) {
             return Join({"\t.dw  S", std::to_string(i), "\n"});
         }},
        {"the song's labels, repeated", [&](size_t i) { return labels[i % labels.size()]; }},
        {"a new label a line",
         [](size_t i) {
             return Join({"L", std::to_string(10000000 + i), ":\n"});
         }},
        {"a new equate a line",
         [](size_t i) {
             return Join({"E", std::to_string(10000000 + i), " = $10\n"});
         }},
        {"a line in no known form", [](size_t) { return std::string("x\n"); }},
    };
    std::printf("%-34s %9s %9s %7s\n", "lines after the song", "file MB", "peak MB", "times");
    bool ok = true;
    auto measure = [&](const char* name, const fs::path& file) {
        const double size = static_cast<double>(fs::file_size(file)) / 1e6;
        const Sample s =
            Spawn({"/bin/sh", "-c", "exec \"$0\" --info \"$1\" 2>/dev/null", play, file.string()},
                  dir, dir / "out.txt");
        const double peak = static_cast<double>(s.peakKb) * 1024 / 1e6;
        std::printf("%-34s %9.1f %9.1f %7.1f\n", name, size, peak, peak / size);
        ok = ok && peak <= kMostTimes * size;
    };
    for (const Shape& shape : shapes) {
        const fs::path file = dir / "x.asm";
        Fill(file, song, shape.line);
        measure(shape.name, file);
    }
    {
        const fs::path file = dir / "x.asm";
        std::ofstream(file, std::ios::binary) << std::string(kFileBytes, '\0');
        measure("NUL bytes (one line, no song)", file);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (!ok) std::printf("a file took more than %.0f times its size\n", kMostTimes);
    return ok ? 0 : 1;
}
