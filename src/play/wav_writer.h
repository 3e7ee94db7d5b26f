// Streams 16-bit stereo PCM into a RIFF WAVE file whose length is known before the first
// frame: the header is written first with its final sizes, so the file can go to a pipe.
// The file goes where OutputFile puts it (play/output_file.h): a regular file is written
// under a temporary name and renamed into place only by commit(), so a failed render never
// leaves a half-written or clobbered file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "play/output_file.h"

namespace plinkfold::play {

// The most frames a WAV file can hold: its RIFF sizes are 32 bits.
inline constexpr uint64_t kWavMaxFrames = (0xFFFFFFFFull - 36) / 4;

class WavWriter {
  public:
    WavWriter() = default; // an uncommitted file is removed with the writer
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Opens the output for a file of `frames` frames; false (with error() set) when it
    // cannot be opened or the frames do not fit in a WAV file.
    bool Open(const std::string& path, uint32_t sampleRate, uint64_t frames);
    // Interleaved stereo frames in [-1, 1] (clipped), appended as 16-bit samples.
    bool Write(const float* frames, size_t frameCount);
    // Closes the file (renaming it into place) once it holds every frame it was opened for.
    bool Commit();
    const std::string& Error() const { return error_; }
    uint64_t FramesWritten() const { return frames_; }

  private:
    bool Flush();

    // The file goes out in whole blocks of this many bytes, the header at the start of the
    // first: so every write lands on the same boundaries in the file, and none is split.
    static constexpr size_t kBlockBytes = size_t{1} << 17;

    std::string path_, error_;
    OutputFile out_;
    uint64_t declared_ = 0;
    uint64_t frames_ = 0;
    std::vector<uint8_t> block_; // the block being filled
    size_t filled_ = 0;          // bytes of it
};

// The same file built in memory, for audio that goes somewhere other than a file (the
// studio's export).
class WavBytes {
  public:
    explicit WavBytes(uint32_t sampleRate);
    // Interleaved stereo frames in [-1, 1] (clipped), appended as 16-bit samples.
    void Write(const float* frames, size_t frameCount);
    // The whole file; the writer is empty afterwards.
    std::vector<uint8_t> Take();

  private:
    uint32_t rate_;
    std::vector<uint8_t> bytes_;
};

} // namespace plinkfold::play
