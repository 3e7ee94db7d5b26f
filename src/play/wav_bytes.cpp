/*
 * Turns float stereo samples into 16-bit PCM as they are appended, and fills in the RIFF header
 * last, once the size of the data is known. The buffer starts with 44 bytes kept free for that
 * header, so samples begin right behind it and take() needs only to write the front and move the
 * buffer out.
 */
#include "play/wav_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plinkfold::play {

namespace {

constexpr size_t kHeaderBytes = 44;

void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

} // namespace

WavBytes::WavBytes(uint32_t sampleRate) : rate_(sampleRate), bytes_(kHeaderBytes) {}

void WavBytes::write(const float* frames, size_t frameCount) {
    const size_t at = bytes_.size();
    bytes_.resize(at + frameCount * 4);
    uint8_t* p = bytes_.data() + at;
    for (size_t i = 0; i < frameCount * 2; ++i, p += 2) {
        const float x = frames[i];
        // NaN fails x == x and becomes 0, as lround has no defined value for it. 0.5 gives
        // 16383.5, rounded away from zero to 16384; -1 gives -32767, so -32768 never occurs.
        const auto s =
            x == x ? static_cast<int16_t>(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f))
                   : int16_t{0};
        put16(p, static_cast<uint16_t>(s));
    }
}

std::vector<uint8_t> WavBytes::take() {
    const auto data = static_cast<uint32_t>(bytes_.size() - kHeaderBytes);
    uint8_t* p = bytes_.data();
    std::memcpy(p, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: one frame makes 36 + 4 = 40, in a file of 48
    // bytes.
    put32(p + 4, 36 + data);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    put32(p + 16, 16); // fmt chunk size
    put16(p + 20, 1);  // PCM
    put16(p + 22, 2);  // channels
    put32(p + 24, rate_);
    put32(p + 28, rate_ * 4); // bytes per second
    put16(p + 32, 4);         // bytes per frame
    put16(p + 34, 16);        // bits per sample
    std::memcpy(p + 36, "data", 4);
    put32(p + 40, data);
    std::vector<uint8_t> out = std::move(bytes_);
    // Puts the header's room back after the move, so that a next write() again lands behind it.
    bytes_.assign(kHeaderBytes, 0);
    return out;
}

} // namespace plinkfold::play
