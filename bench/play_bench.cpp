// Rendering speed of the whole preview player on a six-channel song: the driver model, the
// chip model and (for the WAV case) the file writer, one core. The counter realtime_x is
// seconds of audio per second of CPU; the goal is at least 500.
#include <benchmark/benchmark.h>

#include <filesystem>

#include <optional>
#include <stdexcept>
#include <string>

#include "compile/compile.h"
#include "play/render.h"
#include "play/song_plan.h"
#include "play/song_source.h"
#include "play/song_view.h"

namespace {

using namespace plinkfold;
using namespace plinkfold::play;

// Six busy channels: envelopes, vibrato, a pitch envelope, a sweep, tied notes, noise drums.
const char* const kSong = R"(.WAVE 0 square
31 31 31 31 31 31 31 31 31 31 31 31 31 31 31 31 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0
.WAVE 1 saw
0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31
.WAVE 2 sine
16 19 21 24 26 28 30 31 31 31 30 28 26 24 21 19 16 12 10 7 5 3 1 0 0 0 1 3 5 7 10 12
.ENVELOPE
.ADSR 0 pluck
L 31744 D 10,-640 D 80,-96 R -2048
.ADSR 1 swell
L 8192 D 30,480 D 200,-16 R -512
.MOD 0 vib
0 1 2 3 2 1 0 -1 -2 -3 -2 -1
.PITCH 0 drop
0 4 8 16 24 32 48 64
.PERC 0 kit
C: E0 W1 T600 T900 T1400 T2000
D: E0 N26 N22 N18 P15,12
F#: E0 N31 P12,15
.TRACK 0 busy
.CHANNEL 0
T150 V26 L16
.CHANNEL 1 lead
@0 @E0 O5 ^ME0 ^MD12
a:
c d e f g a b > c < b a g f e d c8 /a/
.CHANNEL 2 bass
@1 @E0 O2 Q6
b:
[4 c8 > c8 < ] [4 g8 > g8 < ] /b/
.CHANNEL 3 arp
@2 @E0 O4 P15,8
c:
c e g > c < g e c e /c/
.CHANNEL 4 pad
@2 @E1 O4 @D2
d:
e1 & e2 f2 /d/
.CHANNEL 5 fx
@0 @E0 O6 ^PE0 ^PD2 ^SC3 ^ST20
e:
c4 r4 g4 r4 /e/
.CHANNEL 6 drums
@M1
f:
c8 f+8 d8 f+8 c8 c8 d8 f+8 /f/
)";

// A private folder for the WAV files written, removed with its contents.
class TempFolder {
  public:
    // mkdtemp replaces the six X characters of templ in place, so templ holds the real folder name
    // only after a successful call. On failure path_ stays empty, and Song's constructor turns
    // that into an exception.
    TempFolder() {
        std::string templ = std::filesystem::temp_directory_path().string() + "/plinkfold-XXXXXX";
        if (::mkdtemp(templ.data()) != nullptr) path_ = templ;
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the program. The empty path is skipped because no folder was made for
        // it.
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

// The song compiled from memory into a view, with the folder for its output. Each failed step
// throws, so a constructed Song has both. If a later step throws, dir_ is already built and its
// destructor still removes the folder.
class Song {
  public:
    Song() {
        if (dir_.Path().empty()) throw std::runtime_error("no temporary folder");
        MemoryFileSystem files;
        files.Add("busy.mml", kSong);
        Settings settings;
        settings.silent = true;
        CompileResult compiled = Compile("busy.mml", files, settings);
        if (!compiled.compiled || compiled.image.files.empty())
            throw std::runtime_error("the benchmark song does not compile:\n" +
                                     compiled.diagnostics.Text());
        std::string error;
        view_ = SongView::Make(SongFilesOf(compiled).image, std::nullopt, error);
        if (!view_) throw std::runtime_error(error);
    }
    // The dereference needs no check: the constructor throws when view_ is empty.
    const SongView& View() const { return *view_; }
    const std::string& Dir() const { return dir_.Path(); }

  private:
    TempFolder dir_;
    // Optional because the view can only be made in the constructor's body, after the compile.
    std::optional<SongView> view_;
};

// The static is built on the first call and shared by the benchmarks here. They call this before
// their timed loops, so compiling isn't counted. The folder lasts until the program exits.
const Song& DemoSong() {
    static Song s;
    return s;
}

// Seconds of audio per render; multiplied by kChipClock it becomes the limit in chip clocks.
constexpr double kSeconds = 60;

void BM_RenderSong(benchmark::State& state) {
    const SongView& v = DemoSong().View();
    for (auto _ : state) {
        auto frames = RenderFrames(v, 0, static_cast<uint64_t>(kSeconds * kChipClock), 44100);
        benchmark::DoNotOptimize(frames.data());
    }
    // kIsRate divides the value by the CPU time measured: 10 iterations are 600 s of audio, and if
    // they took 0.5 s of CPU the counter shows 1200.
    state.counters["realtime_x"] = benchmark::Counter(
        kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderSong)->Unit(benchmark::kMillisecond);

void BM_RenderSongToWav(benchmark::State& state) {
    const SongView& v = DemoSong().View();
    const std::string out = DemoSong().Dir() + "/busy.wav";
    const uint64_t limit = static_cast<uint64_t>(kSeconds * kChipClock);
    // Planned once outside the loop, so the timing covers RenderWav alone; BM_PlanSong times the
    // planning.
    SongPlan plan = PlanTrack(v, 0, 1000, limit); // loops until the limit
    for (auto _ : state) {
        RenderResult r = RenderWav(v, 0, plan, limit, 44100, out);
        if (!r.ok) state.SkipWithError(r.error.c_str());
    }
    state.counters["realtime_x"] = benchmark::Counter(
        kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderSongToWav)->Unit(benchmark::kMillisecond);

void BM_PlanSong(benchmark::State& state) {
    const SongView& v = DemoSong().View();
    for (auto _ : state) {
        SongPlan plan = PlanTrack(v, 0, 2, static_cast<uint64_t>(600 * kChipClock));
        // Using a field of the plan keeps the compiler from dropping the call as unused work.
        benchmark::DoNotOptimize(plan.endTick);
    }
}
BENCHMARK(BM_PlanSong)->Unit(benchmark::kMicrosecond);

} // namespace
