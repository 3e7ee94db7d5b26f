// A file written under a temporary name beside its target and renamed over it only by
// commit(), so a failed write never leaves a half-written file or clobbers the old one.
#pragma once

#include <cstdio>
#include <string>

namespace plinkfold::play {

class PendingFile {
  public:
    PendingFile() = default;
    ~PendingFile(); // closes and removes the temporary file unless committed
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates the temporary file, with the mode a plain create would give; false with
    // error() "cannot create PATH: reason".
    bool open(const std::string& path);
    std::FILE* file() const { return f_; }
    // Flushes, closes and renames it over the target; false with error() set.
    bool commit();
    // Records a write failure ("cannot write PATH: reason" for errno `err`); returns false.
    bool fail(int err);
    const std::string& error() const { return error_; }

  private:
    std::string path_, temp_, error_;
    std::FILE* f_ = nullptr;
};

} // namespace plinkfold::play
