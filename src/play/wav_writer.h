// Streams 16-bit stereo PCM into a RIFF WAVE file. The file is written under a temporary
// name beside the target and renamed over it only by commit(), so a failed render never
// leaves a half-written or clobbered file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/atomic_file.h"

namespace plinkfold::play {

class WavWriter {
  public:
    WavWriter() = default; // an uncommitted file is removed with the writer
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // False (with error() set) when the temporary file cannot be created.
    bool open(const std::string& path, uint32_t sampleRate);
    // Interleaved stereo frames in [-1, 1] (clipped), appended as 16-bit samples.
    bool write(const float* frames, size_t frameCount);
    // Writes the sizes into the header and renames the file into place.
    bool commit();
    const std::string& error() const { return error_; }
    uint64_t framesWritten() const { return frames_; }

  private:
    std::string path_, error_;
    AtomicFile out_;
    uint32_t rate_ = 0;
    uint64_t frames_ = 0;
    std::vector<uint8_t> buf_; // little-endian samples of one write()
};

} // namespace plinkfold::play
