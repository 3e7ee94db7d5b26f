#include "play/psg_filter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace plinkfold::play {

namespace {

// Cut-off (half amplitude) and window shape, in units of the sample rate: over 48 samples this
// is within 0.03 dB up to 0.39, -3 dB at 0.43 and at least 90 dB down from 0.5 on.
constexpr double kCutoff = 0.44;
constexpr double kBeta = 9.0;
constexpr int kSub = 2; // Simpson intervals between two tabled phases
constexpr int kTaps = kStepLength + 1;
constexpr int kRow = 64; // floats of one half of a table row: the taps, then zeros
// Zeros before the first row: a step reads its row from up to kStepSpan - kTaps places early.
constexpr int kLead = 16;
static_assert(kTaps + 15 <= kStepSpan && kStepSpan <= kRow && kRow - kTaps >= 15);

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

// Kept on 64-byte lines: with kLead floats before it, every row and half row starts a line.
struct alignas(64) StepTable {
    std::array<float, kLead + static_cast<size_t>(kStepPhases) * 2 * kRow> v{};
};
static_assert(kLead * sizeof(float) % 64 == 0 && 2 * kRow * sizeof(float) % 64 == 0);

StepTable BuildTable() {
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
    // half kRow floats, the taps first and zeros after them; kLead zeros before the first row.
    // So a half read from up to 15 places before its start (into the zeros of the half before)
    // gives the taps shifted by as many places.
    StepTable table;
    for (int p = 0; p < kStepPhases; ++p) {
        float* row = table.v.data() + kLead + static_cast<size_t>(p) * 2 * kRow;
        for (int k = 0; k < kTaps; ++k) {
            row[k] = static_cast<float>(tap(p, k));
            row[kRow + k] = static_cast<float>(tap(p + 1, k) - tap(p, k));
        }
    }
    return table;
}

const float* Rows() {
    static const StepTable table = BuildTable();
    return table.v.data() + kLead;
}

// Row p of the table: its taps, then their changes kRow floats on.
inline const float* RowAt(const float* table, size_t p) {
    return table + p * 2 * kRow;
}

// Each form adds every step from the start of the aligned group of `Group` differences that
// holds its first one, to `Group` + kTaps - 1 rounded up to whole groups; what it adds to
// difference k of the group is d * t0[k - shift] + b * dt[k - shift], zero outside the taps,
// and the sums of a difference are made in the order of the steps. So all forms give the same
// sums, whatever their width.

// The plain form.
size_t AddSteps(float* diff, const Step* steps, size_t count) {
    constexpr size_t kGroup = 8, kSpan = 56;
    const float* table = Rows();
    size_t end = 0;
    for (size_t i = 0; i < count; ++i) {
        const Step& s = steps[i];
        const size_t shift = s.first % kGroup, base = s.first - shift;
        const float* __restrict t0 = RowAt(table, s.row) - shift;
        const float* __restrict dt = t0 + kRow;
        float* __restrict out = diff + base;
        for (size_t k = 0; k < kSpan; ++k)
            out[k] += s.d * t0[k] + s.b * dt[k];
        end = base + kSpan;
    }
    return end;
}

// With AVX2 or AVX-512 where the processor has them, eight or sixteen floats at a time: a third
// of the chip model's time goes into adding steps. Consecutive steps in the same group add into
// registers and leave them once, so dense steps (fast noise) do not wait on memory.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PLINKFOLD_WIDE_STEPS 1

__attribute__((target("avx2"))) size_t AddStepsAvx2(float* diff, const Step* steps, size_t count) {
    constexpr size_t kGroup = 8, kVectors = 7;
    const float* table = Rows();
    size_t end = 0;
    for (size_t i = 0; i < count;) {
        const size_t base = steps[i].first / kGroup * kGroup;
        float* out = diff + base;
        __m256 acc[kVectors];
        for (size_t v = 0; v < kVectors; ++v)
            acc[v] = _mm256_load_ps(out + v * kGroup);
        do {
            const Step& s = steps[i];
            const float* t0 = RowAt(table, s.row) - (s.first - base);
            const __m256 d = _mm256_set1_ps(s.d), b = _mm256_set1_ps(s.b);
            for (size_t v = 0; v < kVectors; ++v) {
                const __m256 x = _mm256_mul_ps(d, _mm256_loadu_ps(t0 + v * kGroup));
                const __m256 y = _mm256_mul_ps(b, _mm256_loadu_ps(t0 + kRow + v * kGroup));
                acc[v] = _mm256_add_ps(acc[v], _mm256_add_ps(x, y));
            }
            ++i;
        } while (i < count && steps[i].first / kGroup * kGroup == base);
        for (size_t v = 0; v < kVectors; ++v)
            _mm256_store_ps(out + v * kGroup, acc[v]);
        end = base + kVectors * kGroup;
    }
    return end;
}

// d * t0 + b * dt, sixteen places.
__attribute__((target("avx512f"))) inline __m512 Taps(__m512 d, __m512 b, const float* t0,
                                                      const float* dt) {
    return _mm512_add_ps(_mm512_mul_ps(d, _mm512_load_ps(t0)),
                         _mm512_mul_ps(b, _mm512_load_ps(dt)));
}

// The table as the AVX-512 form reads it: each row's first 48 taps and then their changes, three
// vectors each, with the last tap and its change apart. So a step reads six lines of the table
// where a padded row takes eight, and the table (49 KB, where the padded one takes 64) is more
// of the time in the first-level cache.
constexpr int kWideTaps = 48;
static_assert(kTaps == kWideTaps + 1 && kWideTaps % 16 == 0);
struct alignas(64) WideTable {
    std::array<std::array<float, 2 * kWideTaps>, kStepPhases> rows{};
    std::array<std::array<float, 2>, kStepPhases> last{}; // the last tap, its change
};

const WideTable& WideRows() {
    static const WideTable wide = [] {
        WideTable w;
        for (int p = 0; p < kStepPhases; ++p) {
            const float* row = RowAt(Rows(), p);
            std::copy(row, row + kWideTaps, w.rows[p].begin());
            std::copy(row + kRow, row + kRow + kWideTaps, w.rows[p].begin() + kWideTaps);
            w.last[p] = {row[kWideTaps], row[kRow + kWideTaps]};
        }
        return w;
    }();
    return wide;
}

// Here the four vectors a step changes stay in registers while the steps go on: when the next
// step starts a group later, the first vector goes to memory and the next one comes in, so
// steps a few samples apart (most wave steps) do not wait on memory either. What a step adds
// is three vectors of its first 48 taps and a fourth that holds its last tap and then zeros,
// and they are turned by `shift` places into the four it changes: tap k + 16v to place
// k + 16v + shift, the fourth's zeros into the places before the first tap. The last tap is
// worked out alone with the same two products and sum; the zeros add nothing, as the plain
// form's d * 0 + b * 0 add nothing, so each place gets what the plain form gives it.
__attribute__((target("avx512f"))) size_t AddStepsAvx512(float* diff, const Step* steps,
                                                         size_t count) {
    constexpr size_t kGroup = 16, kWindow = 4 * kGroup;
    if (count == 0) return 0;
    // Row kTurn[shift]: place j of a changed vector takes place j + 16 - shift of the two
    // vectors of taps before it and at it, the one before first.
    alignas(64) static constexpr auto kTurn = [] {
        std::array<std::array<int32_t, kGroup>, kGroup> t{};
        for (size_t shift = 0; shift < kGroup; ++shift)
            for (size_t j = 0; j < kGroup; ++j)
                t[shift][j] = static_cast<int32_t>(kGroup + j - shift);
        return t;
    }();
    static_assert(kTaps + kGroup - 1 <= kWindow);
    const WideTable& table = WideRows();
    size_t base = steps[0].first / kGroup * kGroup;
    __m512 a0 = _mm512_load_ps(diff + base), a1 = _mm512_load_ps(diff + base + kGroup);
    __m512 a2 = _mm512_load_ps(diff + base + 2 * kGroup);
    __m512 a3 = _mm512_load_ps(diff + base + 3 * kGroup);
    for (size_t i = 0; i < count; ++i) {
        const size_t group = steps[i].first / kGroup * kGroup;
        if (group != base) {
            if (group > base && group - base < kWindow) {
                do {
                    _mm512_store_ps(diff + base, a0);
                    a0 = a1;
                    a1 = a2;
                    a2 = a3;
                    a3 = _mm512_load_ps(diff + base + kWindow);
                    base += kGroup;
                } while (base != group);
            } else {
                _mm512_store_ps(diff + base, a0);
                _mm512_store_ps(diff + base + kGroup, a1);
                _mm512_store_ps(diff + base + 2 * kGroup, a2);
                _mm512_store_ps(diff + base + 3 * kGroup, a3);
                base = group;
                a0 = _mm512_load_ps(diff + base);
                a1 = _mm512_load_ps(diff + base + kGroup);
                a2 = _mm512_load_ps(diff + base + 2 * kGroup);
                a3 = _mm512_load_ps(diff + base + 3 * kGroup);
            }
        }
        const Step& s = steps[i];
        const __m512i turn = _mm512_load_si512(kTurn[s.first - base].data());
        const __m512 d = _mm512_set1_ps(s.d), b = _mm512_set1_ps(s.b);
        const float* t0 = table.rows[s.row].data();
        const float* dt = t0 + kWideTaps;
        const __m512 c0 = Taps(d, b, t0, dt), c1 = Taps(d, b, t0 + kGroup, dt + kGroup);
        const __m512 c2 = Taps(d, b, t0 + 2 * kGroup, dt + 2 * kGroup);
        const auto& last = table.last[s.row];
        const __m512 c3 =
            _mm512_zextps128_ps512(_mm_add_ss(_mm_mul_ss(_mm_set_ss(s.d), _mm_set_ss(last[0])),
                                              _mm_mul_ss(_mm_set_ss(s.b), _mm_set_ss(last[1]))));
        a0 = _mm512_add_ps(a0, _mm512_permutex2var_ps(c3, turn, c0));
        a1 = _mm512_add_ps(a1, _mm512_permutex2var_ps(c0, turn, c1));
        a2 = _mm512_add_ps(a2, _mm512_permutex2var_ps(c1, turn, c2));
        a3 = _mm512_add_ps(a3, _mm512_permutex2var_ps(c2, turn, c3));
    }
    _mm512_store_ps(diff + base, a0);
    _mm512_store_ps(diff + base + kGroup, a1);
    _mm512_store_ps(diff + base + 2 * kGroup, a2);
    _mm512_store_ps(diff + base + 3 * kGroup, a3);
    return base + kWindow;
}
#endif

void MixSides(const float* const* own, const float* gl, const float* gr, const float* left,
              const float* right, float* mixedL, float* mixedR, size_t n) {
    n = (n + 15) / 16 * 16;
    std::copy(left, left + n, mixedL);
    std::copy(right, right + n, mixedR);
    for (int c = 0; c < kMixChannels; ++c) {
        const float* __restrict o = own[c];
        float* __restrict l = mixedL;
        float* __restrict r = mixedR;
        const float a = gl[c], b = gr[c];
        for (size_t j = 0; j < n; ++j) {
            l[j] += a * o[j];
            r[j] += b * o[j];
        }
    }
}

#ifdef PLINKFOLD_WIDE_STEPS
__attribute__((target("avx2"))) void MixSidesAvx2(const float* const* own, const float* gl,
                                                  const float* gr, const float* left,
                                                  const float* right, float* mixedL, float* mixedR,
                                                  size_t n) {
    for (size_t j = 0; j < n; j += 16) {
        __m256 l0 = _mm256_load_ps(left + j), l1 = _mm256_load_ps(left + j + 8);
        __m256 r0 = _mm256_load_ps(right + j), r1 = _mm256_load_ps(right + j + 8);
        for (int c = 0; c < kMixChannels; ++c) {
            const __m256 a = _mm256_set1_ps(gl[c]), b = _mm256_set1_ps(gr[c]);
            const __m256 x0 = _mm256_load_ps(own[c] + j), x1 = _mm256_load_ps(own[c] + j + 8);
            l0 = _mm256_add_ps(l0, _mm256_mul_ps(a, x0));
            l1 = _mm256_add_ps(l1, _mm256_mul_ps(a, x1));
            r0 = _mm256_add_ps(r0, _mm256_mul_ps(b, x0));
            r1 = _mm256_add_ps(r1, _mm256_mul_ps(b, x1));
        }
        _mm256_store_ps(mixedL + j, l0);
        _mm256_store_ps(mixedL + j + 8, l1);
        _mm256_store_ps(mixedR + j, r0);
        _mm256_store_ps(mixedR + j + 8, r1);
    }
}

__attribute__((target("avx512f"))) void MixSidesAvx512(const float* const* own, const float* gl,
                                                       const float* gr, const float* left,
                                                       const float* right, float* mixedL,
                                                       float* mixedR, size_t n) {
    for (size_t j = 0; j < n; j += 16) {
        __m512 l = _mm512_load_ps(left + j), r = _mm512_load_ps(right + j);
        for (int c = 0; c < kMixChannels; ++c) {
            const __m512 x = _mm512_load_ps(own[c] + j);
            l = _mm512_add_ps(l, _mm512_mul_ps(_mm512_set1_ps(gl[c]), x));
            r = _mm512_add_ps(r, _mm512_mul_ps(_mm512_set1_ps(gr[c]), x));
        }
        _mm512_store_ps(mixedL + j, l);
        _mm512_store_ps(mixedR + j, r);
    }
}
#endif

} // namespace

std::vector<SideMixer> SideMixers() {
    std::vector<SideMixer> forms{MixSides};
#ifdef PLINKFOLD_WIDE_STEPS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) forms.push_back(MixSidesAvx2);
    if (__builtin_cpu_supports("avx512f")) forms.push_back(MixSidesAvx512);
#endif
    return forms;
}

SideMixer MakeSideMixer() {
    static const SideMixer mixer = SideMixers().back();
    return mixer;
}

std::vector<StepAdder> StepAdders() {
    std::vector<StepAdder> forms{AddSteps};
#ifdef PLINKFOLD_WIDE_STEPS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) forms.push_back(AddStepsAvx2);
    if (__builtin_cpu_supports("avx512f")) forms.push_back(AddStepsAvx512);
#endif
    return forms;
}

StepAdder MakeStepAdder() {
    static const StepAdder adder = StepAdders().back();
    return adder;
}

} // namespace plinkfold::play
