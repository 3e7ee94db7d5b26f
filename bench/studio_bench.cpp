// The studio's two speeds, on examples/demo.mml, one core:
//   edit to ready: an edited text compiled in memory, its plan and roll made and the page's
//   answer written as JSON (what the page gets after each edit): at most 20 ms;
//   play to first sound: the server's answer to "play from bar 3", the first piece of audio
//   rendered from the compile the page's last edit made, over HTTP on the loopback, and
//   cold, when the text must be compiled first: at most 100 ms.
// The same on the demo grown to 400 bars (the player's benchmark's long song, 815 s), where
// the driver's run dominates: an edit to ready, and play to first sound from the last bars.
// Ends with the checks of both limits: exit status 1 when one fails.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "grown_song.h"
#include "studio/answers.h"
#include "studio/compiled_text.h"
#include "studio/playback.h"
#include "studio/server.h"

namespace {

using namespace plinkfold::studio;

std::string DemoText() {
    std::ifstream f(PLINKFOLD_SOURCE_DIR "/examples/demo.mml", std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

const std::string kPath = PLINKFOLD_SOURCE_DIR "/examples/demo.mml";
constexpr int kLongBars = 400;
constexpr uint64_t kBar3 = 2 * 192;
constexpr uint32_t kRate = 48000;
constexpr uint32_t kFirstFrames = kRate / 25; // what the page asks for first: 40 ms

// A different text each time, as typing makes it: a comment that grows.
std::string Edited(const std::string& text, int64_t n) {
    return text + "; edit " + std::to_string(n) + "\n";
}

// The demo, or the demo grown to kLongBars bars.
std::string SongText(bool longSong) {
    return longSong ? plinkfold::bench::Grown(DemoText(), kLongBars / 4) : DemoText();
}

void EditToReady(benchmark::State& state, bool longSong) {
    const std::string text = SongText(longSong);
    int64_t n = 0;
    for (auto _ : state) {
        CompiledText c(kPath, Edited(text, n++));
        std::string answer = CompileAnswer(c, 0).dump();
        benchmark::DoNotOptimize(answer);
    }
}

void CompileOnly(benchmark::State& state) {
    const std::string text = DemoText();
    int64_t n = 0;
    for (auto _ : state) {
        CompiledText c(kPath, Edited(text, n++));
        benchmark::DoNotOptimize(c.Song());
    }
}

void PlayToFirstSound(benchmark::State& state, bool longSong) {
    auto c = std::make_shared<const CompiledText>(kPath, SongText(longSong));
    c->Track(0); // the edit's answer made the plan and roll
    // the long song from its last bars but two
    const uint64_t from = longSong ? (kLongBars - 2) * uint64_t{192} : kBar3;
    for (auto _ : state) {
        Playback p(c, 0, from, true, kRate, 0);
        Chunk first = p.Next(kFirstFrames, 0);
        benchmark::DoNotOptimize(first.frames.data());
    }
}

// The whole request through the server on the loopback, as the page sends it.
void PlayRequest(benchmark::State& state, bool cold) {
    const std::string dir = std::filesystem::temp_directory_path() / "plinkfold-studio-bench";
    std::filesystem::create_directories(dir);
    const std::string song = dir + "/demo.mml";
    std::filesystem::copy_file(kPath, song, std::filesystem::copy_options::overwrite_existing);
    std::string error;
    auto w = Workspace::Open(song, error);
    const std::string token = NewToken();
    Server server(*w, token);
    if (!server.Bind(0, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::thread serving([&] { server.Run(); });
    httplib::Client client("127.0.0.1", server.Port());
    client.set_default_headers({{"X-Plinkfold-Token", token}});
    const std::string text = DemoText();
    auto body = [&](const std::string& t) {
        return nlohmann::json{{"text", t},    {"track", 0},    {"fromTick", kBar3},
                              {"loop", true}, {"rate", kRate}, {"frames", kFirstFrames},
                              {"muted", 0}}
            .dump();
    };
    client.Post("/api/compile", nlohmann::json{{"text", text}}.dump(), "application/json");
    int64_t n = 0;
    for (auto _ : state) {
        auto r =
            client.Post("/api/play", body(cold ? Edited(text, n++) : text), "application/json");
        if (!r || r->status != 200) {
            state.SkipWithError("the play request failed");
            break;
        }
        benchmark::DoNotOptimize(r->body.data());
        state.PauseTiming();
        client.Post("/api/play/stop",
                    nlohmann::json{{"id", std::stoull(r->get_header_value("X-Play-Id"))}}.dump(),
                    "application/json");
        state.ResumeTiming();
    }
    server.Stop();
    serving.join();
    std::filesystem::remove_all(dir);
}

// Keeps each run's time per iteration, in milliseconds, by name.
class Figures : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (!r.error_occurred)
                ms[r.benchmark_name()] =
                    r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e3;
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ms;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("edit_to_ready", EditToReady, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("edit_compile_only", CompileOnly)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("play_to_first_sound", PlayToFirstSound, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("edit_to_ready_400_bars", EditToReady, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("play_to_first_sound_400_bars_late", PlayToFirstSound, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("play_request_http", PlayRequest, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("play_request_http_cold", PlayRequest, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    Figures figures;
    benchmark::RunSpecifiedBenchmarks(&figures);
    benchmark::Shutdown();
    int status = 0;
    auto check = [&](const char* name, double limit) {
        auto it = figures.ms.find(name);
        if (it == figures.ms.end()) it = figures.ms.find(std::string(name) + "_median");
        if (it == figures.ms.end()) return;
        const bool ok = it->second <= limit;
        std::printf("%s %s: %.2f ms (at most %.0f ms)\n", ok ? "ok  " : "FAIL", name, it->second,
                    limit);
        if (!ok) status = 1;
    };
    check("edit_to_ready", 20);
    check("play_request_http", 100);
    check("play_request_http_cold", 100);
    return status;
}
