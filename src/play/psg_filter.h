// The band-limited step with which the chip model turns each change of a channel's level into
// output samples: a Kaiser-windowed sinc low-pass, flat to 0.39 of the sample rate and at least
// 90 dB down from half of it on, so that nothing above half the sample rate folds back.
//
// A change of size d at time i + phase (i a sample, 0 <= phase < 1) adds d * step(phase)[k]
// to the difference between output samples i + k and i + k + 1, k = 0..kStepLength; the
// running sum of the differences is the low-passed output at each sample's time, kStepDelay
// samples late. The step is tabled at kStepPhases phases and interpolated in between.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plinkfold::play {

inline constexpr int kStepLength = 48; // samples the step response takes
inline constexpr int kStepDelay = kStepLength / 2;
inline constexpr int kStepPhases = 128;
// Differences a step may change from its first: its 49 taps start up to 15 places into an
// aligned group of up to 16, so that the groups of neighbouring steps line up.
inline constexpr int kStepSpan = 64;

// A step of size d at a phase (0 <= phase < 1) of the sample before difference `first`, the
// first difference it changes, held as the adders read it: the tabled phase at or below it
// (`row`) and d's share of the change from that row to the next (`b`). MakeStep() makes one.
struct Step {
    uint32_t first;
    uint32_t row;
    float d;
    float b;
    bool operator==(const Step&) const = default;
};

// The step of size d at `phase` of the sample before difference `first`. A phase rounded up to
// 1 takes the last row and the whole of its change.
inline Step MakeStep(uint32_t first, float phase, float d) {
    const float scaled = phase * kStepPhases;
    const int row = std::min(static_cast<int>(scaled), kStepPhases - 1);
    return {first, static_cast<uint32_t>(row), d, d * (scaled - static_cast<float>(row))};
}

// Adds steps, in time order, to the differences `diff`; returns the index past the last one
// changed. It runs in the widest form the processor has; all forms give the same sums.
using StepAdder = size_t (*)(float* diff, const Step* steps, size_t count);
StepAdder MakeStepAdder();
// Every form this processor runs, the plain one first and the widest last.
std::vector<StepAdder> StepAdders();

// Mixes the channels' differences into the two sides: mixedL[j] is left[j] plus gl[c] *
// own[c][j] added channel after channel, and the same for the right, for j from 0 to n rounded
// up to a multiple of 16 (the buffers hold that many, aligned to 64 bytes). Widest form as
// above, the same sums in all.
inline constexpr int kMixChannels = 6;
using SideMixer = void (*)(const float* const* own, const float* gl, const float* gr,
                           const float* left, const float* right, float* mixedL, float* mixedR,
                           size_t n);
SideMixer MakeSideMixer();
std::vector<SideMixer> SideMixers();

} // namespace plinkfold::play
