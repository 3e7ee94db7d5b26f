// Resource bounds of the compiler, measured: generates inputs in a temporary folder, runs the
// compiler on each several times as a child process, and reports the median wall time and the
// peak memory (maximum resident set) of the runs, next to the floor the same machine needs to
// read the input and write the same output (cat of the input, then the output files copied).
//
// usage: plinkfold_bench [--runs N] [--plinkfold PATH] [--max-mb M]
// The checks at the end: time grows no faster than the source (100 MB takes at most 15 times
// the 10 MB time), peak memory does not grow with the source (100 MB within 1 MB of 1 MB),
// and the largest song compiles within 1.5 times the time of writing its files.
// Exit status 1 when a check fails.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "spawn.h"

namespace {

namespace fs = std::filesystem;
using plinkfold::bench::Sample;
using plinkfold::bench::Spawn;

struct Measure {
    double median = 0;
    long peakKb = 0; // the largest of the runs
    int status = 0;
};

Measure MeasureRun(const std::vector<std::string>& argv, const fs::path& dir, int runs) {
    std::vector<double> times;
    Measure m;
    for (int i = 0; i < runs; ++i) {
        Sample s = Spawn(argv, dir, dir / "console.txt");
        times.push_back(s.seconds);
        m.peakKb = std::max(m.peakKb, s.peakKb);
        m.status = s.status;
    }
    std::sort(times.begin(), times.end());
    m.median = times[times.size() / 2];
    return m;
}

class Writer {
  public:
    explicit Writer(const fs::path& p) : f_(std::fopen(p.c_str(), "wb")) {
        if (f_ == nullptr) {
            std::perror(p.c_str());
            std::exit(2);
        }
    }
    ~Writer() { std::fclose(f_); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    void Put(const std::string& s) {
        std::fwrite(s.data(), 1, s.size(), f_);
        written_ += s.size();
    }
    size_t Written() const { return written_; }

  private:
    std::FILE* f_;
    size_t written_ = 0;
};

// A source of about `bytes` bytes that writes little and reports nothing: a third comment
// and blank lines before the first section, then one channel whose lines are default lengths
// and comments.
void QuietSource(const fs::path& p, size_t bytes) {
    Writer w(p);
    while (w.Written() < bytes / 3) {
        w.Put("; a comment line that the compiler reads and skips, and nothing else\n");
        w.Put("   \t   \n");
    }
    w.Put(".TRACK quiet\n.CHANNEL 1\n");
    while (w.Written() < bytes) {
        w.Put("L8 L4. l16 L2 ; default lengths: nothing is written for them\n");
        w.Put("; a comment line inside the channel section, skipped by the reader\n");
        w.Put("\t \n");
    }
}

// The largest song that fits: 8181 notes of two bytes make, with channel 0, the call, the end
// and the tables, 8190 + 8189 counted bytes, the most two files hold.
void LargestSong(const fs::path& p) {
    Writer w(p);
    w.Put(".TRACK\n.CHANNEL 1\n");
    for (int n = 0; n < 8181; n += 100)
        w.Put(std::string(static_cast<size_t>(std::min(100, 8181 - n)), 'c') + "\n");
}

// 10,000 modulation tables without data: held in memory, written as no entry.
void ManyEmptyTables(const fs::path& p) {
    Writer w(p);
    w.Put(".ENVELOPE\n");
    for (int i = 0; i < 10000; ++i)
        w.Put(".MOD\n");
    w.Put(".TRACK\n.CHANNEL 1\nc\n");
}

struct Row {
    std::string name;
    double sourceMb = 0;
    Measure run;
    Measure floor;
    uintmax_t outputBytes = 0;
};

uintmax_t SizeOr0(const fs::path& p) {
    std::error_code ec;
    auto n = fs::file_size(p, ec);
    return ec ? 0 : n;
}

Row Bench(const std::string& name, const fs::path& dir, const std::string& plinkfold, int runs) {
    Row r;
    r.name = name;
    r.sourceMb = static_cast<double>(SizeOr0(dir / "song.mml")) / (1024.0 * 1024.0);
    r.run = MeasureRun({plinkfold, "-s", "song.mml"}, dir, runs);
    for (const char* f : {"song.asm", "song2.asm", "sngInit.c"})
        r.outputBytes += SizeOr0(dir / f);
    std::string copy = "cat song.mml >/dev/null && cat song.asm >floor1";
    if (fs::exists(dir / "song2.asm")) copy += " && cat song2.asm >floor2";
    copy += " && cat sngInit.c >floor3";
    r.floor = MeasureRun({"/bin/sh", "-c", copy}, dir, runs);
    return r;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 5;
    std::string plinkfold = PLINKFOLD_BIN;
    int maxMb = 100;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--plinkfold" && i + 1 < argc) {
            plinkfold = fs::absolute(argv[++i]).string();
        } else if (a == "--max-mb" && i + 1 < argc) {
            maxMb = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr,
                         "usage: plinkfold_bench [--runs N] [--plinkfold PATH] [--max-mb M]\n");
            return 2;
        }
    }
    std::string templ = (fs::temp_directory_path() / "plinkfold-bench-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    fs::path root = templ;

    std::vector<Row> rows;
    for (int mb = 1; mb <= maxMb; mb *= 10) {
        fs::path dir = root / ("quiet" + std::to_string(mb));
        fs::create_directory(dir);
        QuietSource(dir / "song.mml", static_cast<size_t>(mb) * 1024 * 1024);
        rows.push_back(
            Bench("(a) quiet source " + std::to_string(mb) + " MB", dir, plinkfold, runs));
        fs::remove_all(dir);
    }
    {
        fs::path dir = root / "largest";
        fs::create_directory(dir);
        LargestSong(dir / "song.mml");
        rows.push_back(Bench("(b) largest song (16379 bytes)", dir, plinkfold, runs));
    }
    {
        fs::path dir = root / "tables";
        fs::create_directory(dir);
        ManyEmptyTables(dir / "song.mml");
        rows.push_back(Bench("(c) 10,000 empty .MOD tables", dir, plinkfold, runs));
    }
    fs::remove_all(root);

    std::printf("%-32s %9s %9s %12s %10s %12s %10s\n", "case", "source", "output", "median wall",
                "peak RSS", "floor wall", "floor RSS");
    bool bad = false;
    for (const Row& r : rows) {
        std::printf("%-32s %7.2fMB %7.1fKB %10.4f s %7.1f MB %10.4f s %7.1f MB%s\n", r.name.c_str(),
                    r.sourceMb, static_cast<double>(r.outputBytes) / 1024.0, r.run.median,
                    static_cast<double>(r.run.peakKb) / 1024.0, r.floor.median,
                    static_cast<double>(r.floor.peakKb) / 1024.0,
                    r.run.status == 0 ? "" : "   (compiler exit status not 0)");
        if (r.run.status != 0) bad = true;
    }
    // Linear time and flat memory over the quiet sources.
    std::vector<const Row*> quiet;
    for (const Row& r : rows)
        if (r.name.rfind("(a)", 0) == 0) quiet.push_back(&r);
    if (quiet.size() >= 2) {
        const Row& small = *quiet.front();
        const Row& big = *quiet.back();
        const Row& prev = *quiet[quiet.size() - 2];
        double ratio = big.run.median / prev.run.median;
        double size = big.sourceMb / prev.sourceMb;
        double mbPerS = big.sourceMb / big.run.median;
        long growth = big.run.peakKb - small.run.peakKb;
        std::printf("\nthroughput at %.0f MB: %.0f MB/s; time ratio %.0f MB / %.0f MB: %.2f for "
                    "%.0fx the source\n",
                    big.sourceMb, mbPerS, big.sourceMb, prev.sourceMb, ratio, size);
        std::printf("peak memory %.0f MB source minus %.0f MB source: %ld KB\n", big.sourceMb,
                    small.sourceMb, growth);
        if (ratio > size * 1.5) {
            std::printf("CHECK FAILED: time grows faster than the source\n");
            bad = true;
        }
        if (growth > 1024) {
            std::printf("CHECK FAILED: peak memory grows with the source\n");
            bad = true;
        }
    }
    // Buffered writes put into place at the end: the largest song costs little more than
    // writing its files.
    for (const Row& r : rows) {
        if (r.name.rfind("(b)", 0) != 0) continue;
        double ratio = r.run.median / r.floor.median;
        std::printf("largest song: %.2f times the time of writing its files\n", ratio);
        if (ratio > 1.5) {
            std::printf("CHECK FAILED: the largest song takes more than 1.5 times that\n");
            bad = true;
        }
    }
    return bad ? 1 : 0;
}
