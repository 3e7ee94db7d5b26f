// A WAV file built in memory (16-bit stereo PCM, the canonical 44-byte header), for audio
// that goes somewhere other than a file: the studio's export.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plinkfold::play {

class WavBytes {
  public:
    explicit WavBytes(uint32_t sampleRate);
    // Interleaved stereo frames in [-1, 1] (clipped), appended as 16-bit samples.
    void write(const float* frames, size_t frameCount);
    // The whole file; the writer is empty afterwards.
    std::vector<uint8_t> take();

  private:
    uint32_t rate_;
    std::vector<uint8_t> bytes_;
};

} // namespace plinkfold::play
