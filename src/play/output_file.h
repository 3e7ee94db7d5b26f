// Where one of the player's outputs goes, chosen by what stands at its name:
//   "-"                          standard output, written as a stream
//   nothing, or a regular file   a temporary file beside it, renamed over it by commit()
//   a symbolic link to a regular file
//                                the same beside the link's target: the link stays a link
//   a character device or a FIFO (or a link to one)
//                                written in place, never replaced (/dev/null stays a device)
//   anything else                refused: a folder, a block device, a socket, a link that
//                                leads nowhere
// A temporary file is removed when the output is not committed, and on SIGINT, SIGTERM and
// SIGHUP (base/interrupt.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/files.h"

namespace plinkfold::play {

inline constexpr const char* kStandardOutput = "-";
// An output's name in messages: "standard output" for "-".
std::string OutputDescription(const std::string& path);

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False with error() set when the output cannot be opened or is refused.
    bool Open(const std::string& path);
    // Before the first write: the output is to hold about `bytes`, written in large blocks (a
    // file's room is taken at once and its writes go out unbuffered, AtomicFile::Expect()).
    void Expect(uint64_t bytes) {
        if (kind_ == Kind::Atomic) atomic_.Expect(bytes);
    }
    // All of the bytes; false with error() set.
    bool Write(const void* data, size_t size);
    // True when what was written can be written over (a temporary file), so that a header
    // can be put in place at the end.
    bool CanRewrite() const { return kind_ == Kind::Atomic; }
    // Writes `size` bytes at `offset` over what was written, then goes on at the end; only
    // where CanRewrite(). False with error() set.
    bool WriteAt(uint64_t offset, const void* data, size_t size);
    // Puts `size` bytes in place of the `replaced` bytes written from `offset` on, moving the
    // bytes after them along, then goes on at the end; only where CanRewrite(). False with
    // error() set.
    bool Splice(uint64_t offset, uint64_t replaced, const void* data, size_t size);
    // Flushes and closes the output (renaming a temporary file into place); false with
    // error() set.
    bool Commit();
    const std::string& Error() const { return error_; }

  private:
    bool Fail(int err);

    enum class Kind { None, Stream, InPlace, Atomic };
    Kind kind_ = Kind::None;
    std::string path_, error_;
    AtomicFile atomic_;
    UniqueFile inPlace_;
    std::FILE* out_ = nullptr;
};

// Writes bytes to an output as OutputFile does; false with `error` set.
bool WriteOutputFile(const std::string& path, const std::vector<uint8_t>& bytes,
                     std::string& error);

// True when two output names lead to the same place: both standard output, the same existing
// file, or the same path once resolved.
bool SameOutput(const std::string& a, const std::string& b);

} // namespace plinkfold::play
