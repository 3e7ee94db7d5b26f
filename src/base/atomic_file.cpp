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

bool AtomicFile::open(const std::string& path) {
    path_ = path;
    std::string name = path + ".partXXXXXX";
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error_ = "cannot create " + path + ": " + reasonText(errno);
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
        error_ = "cannot create " + path + ": " + reasonText(errno);
        ::close(fd);
        return false;
    }
    return true;
}

bool AtomicFile::fail(int err) {
    error_ = "cannot write " + path_ + ": " + reasonText(err != 0 ? err : EIO);
    return false;
}

bool AtomicFile::commit() {
    if (f_ == nullptr) return false;
    UniqueFile f(f_);
    f_ = nullptr;
    int err = closeFile(f);
    if (err == 0 && std::rename(temp_.c_str(), path_.c_str()) != 0) err = errno;
    if (err != 0) return fail(err);
    temp_.clear();
    guard_ = TempFileGuard();
    return true;
}

} // namespace plinkfold
