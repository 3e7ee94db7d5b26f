#include "play/wav_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace plinkfold::play {

namespace {

constexpr size_t kHeaderBytes = 44;

void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

// The canonical 44-byte header of 16-bit stereo PCM with `dataBytes` of samples.
std::array<uint8_t, kHeaderBytes> Header(uint32_t rate, uint32_t dataBytes) {
    std::array<uint8_t, kHeaderBytes> h{};
    uint8_t* p = h.data();
    std::memcpy(p, "RIFF", 4);
    Put32(p + 4, 36 + dataBytes);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    Put32(p + 16, 16); // fmt chunk size
    Put16(p + 20, 1);  // PCM
    Put16(p + 22, 2);  // channels
    Put32(p + 24, rate);
    Put32(p + 28, rate * 4); // bytes per second
    Put16(p + 32, 4);        // bytes per frame
    Put16(p + 34, 16);       // bits per sample
    std::memcpy(p + 36, "data", 4);
    Put32(p + 40, dataBytes);
    return h;
}

// Rounds half away from zero, as lround does: the float product plus a half is exact in
// double, so truncating it rounds it.
int16_t ToPcm(float x) {
    if (!(x == x)) return 0; // NaN
    const double v = std::clamp(x, -1.0f, 1.0f) * 32767.0f;
    return static_cast<int16_t>(static_cast<int>(v + std::copysign(0.5, v)));
}

// Converts `count` samples to 16 bits (little-endian) at `out`; with SSE2 four samples at a
// time, the same rounding in float: the product's truncation and the fraction it drops are
// exact, and a fraction of a half or more (in size) adds one away from zero. NaN clips to -1
// and is then cleared.
void ToPcmBase(const float* in, size_t count, uint8_t* out) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128 lo = _mm_set1_ps(-1.0f), hi = _mm_set1_ps(1.0f), scale = _mm_set1_ps(32767.0f);
    const __m128 half = _mm_set1_ps(0.5f), minusHalf = _mm_set1_ps(-0.5f);
    auto four = [&](const float* p) {
        const __m128 x = _mm_loadu_ps(p);
        const __m128 v = _mm_mul_ps(_mm_min_ps(_mm_max_ps(x, lo), hi), scale);
        const __m128i t = _mm_cvttps_epi32(v);
        const __m128 frac = _mm_sub_ps(v, _mm_cvtepi32_ps(t));
        const __m128i up = _mm_castps_si128(_mm_cmpge_ps(frac, half));
        const __m128i down = _mm_castps_si128(_mm_cmple_ps(frac, minusHalf));
        const __m128i r = _mm_add_epi32(_mm_sub_epi32(t, up), down);
        return _mm_and_si128(r, _mm_castps_si128(_mm_cmpord_ps(x, x)));
    };
    for (; i + 8 <= count; i += 8) {
        const __m128i a = four(in + i), b = four(in + i + 4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_packs_epi32(a, b));
    }
#endif
    for (; i < count; ++i)
        Put16(out + 2 * i, static_cast<uint16_t>(ToPcm(in[i])));
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PLINKFOLD_WIDE_PCM 1
// With AVX-512 sixteen at a time, rounded as above.
__attribute__((target("avx512f,avx512bw"))) void ToPcmWide(const float* in, size_t count,
                                                           uint8_t* out) {
    const __m512 lo = _mm512_set1_ps(-1.0f), hi = _mm512_set1_ps(1.0f);
    const __m512 scale = _mm512_set1_ps(32767.0f);
    const __m512 half = _mm512_set1_ps(0.5f), minusHalf = _mm512_set1_ps(-0.5f);
    const __m512i one = _mm512_set1_epi32(1);
    const __mmask16 all = 0xFFFF; // the zero-masked forms: no undefined register as a source
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512 x = _mm512_loadu_ps(in + i);
        const __m512 clipped = _mm512_maskz_min_ps(all, _mm512_maskz_max_ps(all, x, lo), hi);
        const __m512 v = _mm512_mul_ps(clipped, scale);
        __m512i t = _mm512_maskz_cvttps_epi32(all, v);
        const __m512 frac = _mm512_sub_ps(v, _mm512_maskz_cvtepi32_ps(all, t));
        t = _mm512_mask_add_epi32(t, _mm512_cmp_ps_mask(frac, half, _CMP_GE_OQ), t, one);
        t = _mm512_mask_sub_epi32(t, _mm512_cmp_ps_mask(frac, minusHalf, _CMP_LE_OQ), t, one);
        t = _mm512_maskz_mov_epi32(_mm512_cmp_ps_mask(x, x, _CMP_ORD_Q), t);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i),
                            _mm512_maskz_cvtsepi32_epi16(all, t));
    }
    ToPcmBase(in + i, count - i, out + 2 * i);
}
#endif

void ToPcm(const float* in, size_t count, uint8_t* out) {
    static const auto convert = [] {
#ifdef PLINKFOLD_WIDE_PCM
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
            return ToPcmWide;
#endif
        return ToPcmBase;
    }();
    convert(in, count, out);
}

// Appends frames as little-endian 16-bit samples.
void AppendPcm(const float* frames, size_t frameCount, std::vector<uint8_t>& out) {
    const size_t at = out.size();
    out.resize(at + frameCount * 4);
    ToPcm(frames, frameCount * 2, out.data() + at);
}

} // namespace

bool WavWriter::Open(const std::string& path, uint32_t sampleRate, uint64_t frames) {
    path_ = path;
    declared_ = frames;
    if (frames > kWavMaxFrames) {
        error_ = path_ + ": too long for a WAV file";
        return false;
    }
    if (!out_.Open(path)) {
        error_ = out_.Error();
        return false;
    }
    out_.Expect(kHeaderBytes + frames * 4);
    block_.resize(kBlockBytes);
    const auto h = Header(sampleRate, static_cast<uint32_t>(frames * 4));
    std::copy(h.begin(), h.end(), block_.begin());
    filled_ = h.size();
    return true;
}

bool WavWriter::Flush() {
    if (!out_.Write(block_.data(), filled_)) {
        error_ = out_.Error();
        return false;
    }
    filled_ = 0;
    return true;
}

bool WavWriter::Write(const float* frames, size_t frameCount) {
    if (!error_.empty()) return false;
    if (frameCount > declared_ - frames_) {
        error_ = path_ + ": more frames than the header holds";
        return false;
    }
    // The header's 44 bytes are 11 frames' worth, so a block holds whole frames.
    static_assert(kHeaderBytes % 4 == 0 && kBlockBytes % 4 == 0);
    for (size_t left = frameCount; left > 0;) {
        const size_t n = std::min(left, (kBlockBytes - filled_) / 4);
        ToPcm(frames, n * 2, block_.data() + filled_);
        filled_ += n * 4;
        frames += n * 2;
        left -= n;
        if (filled_ == kBlockBytes && !Flush()) return false;
    }
    frames_ += frameCount;
    return true;
}

bool WavWriter::Commit() {
    if (!error_.empty()) return false;
    if (frames_ != declared_) {
        error_ = path_ + ": " + std::to_string(frames_) + " frames written of the " +
                 std::to_string(declared_) + " the header holds";
        return false;
    }
    if (filled_ > 0 && !Flush()) return false;
    if (!out_.Commit()) {
        error_ = out_.Error();
        return false;
    }
    return true;
}

// The bytes start with room for the header, written when the size is known.
WavBytes::WavBytes(uint32_t sampleRate) : rate_(sampleRate), bytes_(kHeaderBytes) {}

void WavBytes::Write(const float* frames, size_t frameCount) {
    AppendPcm(frames, frameCount, bytes_);
}

std::vector<uint8_t> WavBytes::Take() {
    auto h = Header(rate_, static_cast<uint32_t>(bytes_.size() - kHeaderBytes));
    std::copy(h.begin(), h.end(), bytes_.begin());
    std::vector<uint8_t> out = std::move(bytes_);
    bytes_.assign(kHeaderBytes, 0);
    return out;
}

} // namespace plinkfold::play
