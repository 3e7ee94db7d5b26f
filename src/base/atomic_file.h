// A file written under a temporary name beside its target and renamed over it only by
// commit(), so a failed write never leaves a half-written file or clobbers the old one; an
// interrupted run removes the temporary file (base/interrupt.h).
#pragma once

#include <cstdio>
#include <string>

#include "base/interrupt.h"

namespace plinkfold {

class AtomicFile {
  public:
    AtomicFile() = default;
    ~AtomicFile(); // closes and removes the temporary file unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file, with the mode a plain create would give; false with
    // error() "cannot create PATH: reason".
    bool Open(const std::string& path);
    std::FILE* File() const { return f_; }
    // Flushes and closes the temporary file, which stays until commit() or the end; false
    // with error() set.
    bool Finish();
    // Finishes it and renames it over the target; false with error() set.
    bool Commit();
    // Records a write failure ("cannot write PATH: reason" for errno `err`); returns false.
    bool Fail(int err);
    const std::string& Error() const { return error_; }
    // The system's error number of the failure, 0 when there was none.
    int ErrorNumber() const { return errno_; }

  private:
    std::string path_, temp_, error_;
    std::FILE* f_ = nullptr;
    int errno_ = 0;
    TempFileGuard guard_;
};

} // namespace plinkfold
