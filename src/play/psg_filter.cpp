#include "play/psg_filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace plinkfold::play {

namespace {

// Cut-off (half amplitude) and window shape, in units of the sample rate: over 48 samples this
// is within 0.03 dB up to 0.39, -3 dB at 0.43 and at least 90 dB down from 0.5 on.
constexpr double kCutoff = 0.44;
constexpr double kBeta = 9.0;
constexpr int kSub = 2; // Simpson intervals between two tabled phases
constexpr int kTaps = kStepLength + 1;
constexpr int kAlign = 8; // differences in an aligned group
constexpr int kRow = 64;  // floats of one half of a table row
static_assert(kTaps + kAlign - 1 <= kStepSpan && kStepSpan % kAlign == 0 && kStepSpan <= kRow);

double BesselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; term > 1e-17 * sum; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// Impulse response at t samples, 0 <= t <= kStepLength (not normalised).
double Impulse(double t) {
    const double half = kStepLength / 2.0, x = 2 * kCutoff * (t - half);
    const double sinc = x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    const double r = (t - half) / half;
    return sinc * BesselI0(kBeta * std::sqrt(std::max(0.0, 1 - r * r)));
}

std::vector<float> BuildTable() {
    // The step response at every 1/kStepPhases of a sample, by Simpson's rule, scaled to end
    // at exactly 1.
    const int points = kStepLength * kStepPhases, n = 2 * kSub * points;
    std::vector<double> h(n + 1);
    for (int i = 0; i <= n; ++i)
        h[i] = Impulse(static_cast<double>(kStepLength) * i / n);
    std::vector<double> step(points + 1, 0.0);
    for (int m = 0; m < points; ++m) {
        double sum = 0;
        for (int j = 2 * kSub * m; j < 2 * kSub * (m + 1); j += 2)
            sum += h[j] + 4 * h[j + 1] + h[j + 2];
        step[m + 1] = step[m] + sum;
    }
    const double total = step[points];
    auto at = [&](int m) { return m <= 0 ? 0.0 : m >= points ? 1.0 : step[m] / total; };
    auto tap = [&](int p, int k) {
        const int m = k * kStepPhases - p; // difference k: step(k + 1 - phase) - step(k - phase)
        return at(m + kStepPhases) - at(m);
    };

    // Row p: the taps at phase p / kStepPhases and then their change to the next phase, each
    // half kRow floats with the taps kAlign in and zeros around them, so that a step can start
    // up to kAlign - 1 places early.
    std::vector<float> table(static_cast<size_t>(kStepPhases) * 2 * kRow, 0.0f);
    for (int p = 0; p < kStepPhases; ++p) {
        float* row = table.data() + static_cast<size_t>(p) * 2 * kRow;
        for (int k = 0; k < kTaps; ++k) {
            row[kAlign + k] = static_cast<float>(tap(p, k));
            row[kRow + kAlign + k] = static_cast<float>(tap(p + 1, k) - tap(p, k));
        }
    }
    return table;
}

const float* Rows() {
    static const std::vector<float> table = BuildTable();
    return table.data();
}

// out[k] += d * t0[k] + b * dt[k]: the same operations in the same order in every form.
inline void AddTaps(float* __restrict out, const float* __restrict t0, const float* __restrict dt,
                    float d, float b) {
    for (int k = 0; k < kStepSpan; ++k)
        out[k] += d * t0[k] + b * dt[k];
}

// Each step from the start of the aligned group that holds its first difference, the taps
// linearly interpolated between the two tabled phases around its own.
inline size_t AddAll(const float* table, float* diff, const Step* steps, size_t count) {
    size_t end = 0;
    for (size_t i = 0; i < count; ++i) {
        const Step& s = steps[i];
        const float scaled = s.phase * kStepPhases;
        const int p = std::min(static_cast<int>(scaled), kStepPhases - 1);
        const float d = s.d, b = s.d * (scaled - static_cast<float>(p));
        const size_t shift = s.first % kAlign;
        const float* t0 = table + static_cast<size_t>(p) * 2 * kRow + kAlign - shift;
        AddTaps(diff + (s.first - shift), t0, t0 + kRow, d, b);
        end = s.first - shift + kStepSpan;
    }
    return end;
}

size_t AddSteps(float* diff, const Step* steps, size_t count) {
    return AddAll(Rows(), diff, steps, count);
}

// With AVX2 (eight floats at a time) where the processor has it: a third of the chip model's
// time goes into adding steps.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PLINKFOLD_WIDE_STEPS 1
__attribute__((target("avx2"))) size_t AddStepsWide(float* diff, const Step* steps, size_t count) {
    return AddAll(Rows(), diff, steps, count);
}
#endif

} // namespace

StepAdder MakeStepAdder() {
    static const StepAdder adder = [] {
#ifdef PLINKFOLD_WIDE_STEPS
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2")) return AddStepsWide;
#endif
        return AddSteps;
    }();
    return adder;
}

} // namespace plinkfold::play
