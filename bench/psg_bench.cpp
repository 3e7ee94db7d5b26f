// Rendering speed of the chip model: ten seconds of six channels at 44.1 kHz, rendered a 60 Hz
// frame at a time as the player does. The chip's cost grows with the changes of level it has to
// band-limit, so there are two songs: five tones of different periods and one noise, and the
// same with every tone near the top of the seventh octave and the noise at its fastest. The
// counter realtime_x is seconds of audio per second of CPU.
#include <benchmark/benchmark.h>

#include <vector>

#include "play/psg.h"

namespace {

using plinkfold::play::kChipClock;
using plinkfold::play::Psg;

struct Setup {
    unsigned periods[6];
    uint8_t noise; // register 7 of channel 5
};

constexpr Setup kTones = {{856, 428, 339, 285, 107, 0}, 0x9C};
constexpr Setup kHigh = {{36, 34, 32, 30, 28, 0}, 0x9F};

void SetUp(Psg& psg, const Setup& s) {
    for (int ch = 0; ch < 6; ++ch) {
        psg.Write(0, static_cast<uint8_t>(ch));
        psg.Write(4, 0x40);
        psg.Write(4, 0x00);
        for (int i = 0; i < 32; ++i)
            psg.Write(6, static_cast<uint8_t>((i * (ch + 3)) & 31));
        psg.Write(2, static_cast<uint8_t>(s.periods[ch] & 0xFF));
        psg.Write(3, static_cast<uint8_t>(s.periods[ch] >> 8));
        psg.Write(5, static_cast<uint8_t>(0xFF - ch * 0x11 + ch));
        psg.Write(4, static_cast<uint8_t>(0x80 | (31 - ch)));
    }
    psg.Write(1, 0xFF);
    psg.Write(7, s.noise); // channel 5 plays noise
}

void Render(benchmark::State& state, const Setup& s) {
    const double seconds = 10;
    std::vector<float> out;
    out.reserve(2 * 44100 * 11);
    for (auto _ : state) {
        Psg psg(44100);
        SetUp(psg, s);
        out.clear();
        for (int frame = 1; frame <= 600; ++frame)
            psg.RenderUntil(static_cast<uint64_t>(frame) * kChipClock / 60, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["realtime_x"] =
        benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RenderSixChannels(benchmark::State& state) {
    Render(state, kTones);
}
BENCHMARK(BM_RenderSixChannels)->Unit(benchmark::kMillisecond);

void BM_RenderSixChannelsHigh(benchmark::State& state) {
    Render(state, kHigh);
}
BENCHMARK(BM_RenderSixChannelsHigh)->Unit(benchmark::kMillisecond);

} // namespace
