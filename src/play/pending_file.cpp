/*
 * Writes a file under a unique temporary name in the target's own folder and puts it in place with
 * a single rename. open() has to succeed before the stream is used, and commit() ends the writing.
 * Whatever was not renamed is removed by the destructor.
 */
#include "play/pending_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace plinkfold::play {

PendingFile::~PendingFile() {
    if (f_ != nullptr) std::fclose(f_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool PendingFile::open(const std::string& path) {
    path_ = path;
    std::string name = path + ".partXXXXXX";
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error_ = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    temp_ = name;
    // mkstemp makes the file private; give it the mode a plain create would.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    f_ = ::fdopen(fd, "wb");
    if (f_ == nullptr) {
        error_ = "cannot create " + path + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    return true;
}

bool PendingFile::fail(int err) {
    error_ = "cannot write " + path_ + ": " + std::strerror(err != 0 ? err : EIO);
    return false;
}

bool PendingFile::commit() {
    if (f_ == nullptr) return false;
    int err = 0;
    if (std::fflush(f_) != 0) err = errno != 0 ? errno : EIO;
    if (std::fclose(f_) != 0 && err == 0) err = errno;
    f_ = nullptr;
    if (err == 0 && std::rename(temp_.c_str(), path_.c_str()) != 0) err = errno;
    if (err != 0) return fail(err);
    // An empty temp_ tells the destructor that nothing is left to unlink; after a failed step the
    // name stays, so the leftover is removed.
    temp_.clear();
    return true;
}

} // namespace plinkfold::play
