#include "base/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/files.h"

namespace plinkfold {

AtomicFile::~AtomicFile() {
    if (f_ != nullptr) std::fclose(f_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool AtomicFile::Open(const std::string& path) {
    path_ = path;
    std::string name = path + ".partXXXXXX";
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        errno_ = errno;
        error_ = "cannot create " + path + ": " + ReasonText(errno_);
        return false;
    }
    temp_ = name;
    guard_ = TempFileGuard(temp_);
    // mkstemp makes the file private; give it the mode a plain create would.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    f_ = ::fdopen(fd, "wb");
    if (f_ == nullptr) {
        errno_ = errno;
        error_ = "cannot create " + path + ": " + ReasonText(errno_);
        ::close(fd);
        return false;
    }
    std::setvbuf(f_, nullptr, _IOFBF, 1 << 16);
    return true;
}

bool AtomicFile::Fail(int err) {
    errno_ = err != 0 ? err : EIO;
    error_ = "cannot write " + path_ + ": " + ReasonText(errno_);
    return false;
}

bool AtomicFile::Finish() {
    if (f_ == nullptr) return error_.empty() && !temp_.empty();
    UniqueFile f(f_);
    f_ = nullptr;
    if (int err = CloseFile(f); err != 0) return Fail(err);
    return true;
}

bool AtomicFile::Commit() {
    if (!Finish()) return false;
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) return Fail(errno);
    temp_.clear();
    guard_ = TempFileGuard();
    return true;
}

} // namespace plinkfold
