#include "base/atomic_file.h"

#include <fcntl.h>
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
    int fd = -1;
    {
        // Created and registered with no signal between: none can leave it behind.
        SignalBlock block;
        fd = ::mkstemp(name.data());
        if (fd < 0) {
            errno_ = errno;
            error_ = "cannot create " + path + ": " + ReasonText(errno_);
            return false;
        }
        temp_ = name;
        guard_ = TempFileGuard(temp_);
    }
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        // The file replaced keeps its owner where the system allows it, then its mode (a
        // change of owner clears the set-id bits).
        struct stat now {};
        if (::fstat(fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid))
            if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
                // Not allowed: the new file is the user's own.
            }
        ::fchmod(fd, old.st_mode & 07777);
    } else {
        // mkstemp makes the file private; give it the mode a plain create would.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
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
    errno = 0;
    if (std::fflush(f.get()) != 0 || std::ferror(f.get()) != 0) {
        const int err = errno;
        CloseFile(f);
        return Fail(err);
    }
    // A file system that cannot flush (EINVAL) has nothing to flush.
    if (::fsync(::fileno(f.get())) != 0 && errno != EINVAL && errno != EROFS) {
        const int err = errno;
        CloseFile(f);
        return Fail(err);
    }
    if (int err = CloseFile(f); err != 0) return Fail(err);
    return true;
}

bool AtomicFile::Replace() {
    if (!Finish()) return false;
    SignalBlock block; // renamed and unregistered together
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) return Fail(errno);
    temp_.clear();
    guard_ = TempFileGuard();
    return true;
}

bool AtomicFile::Commit() {
    if (!Replace()) return false;
    SyncFolder(path_);
    return true;
}

void SyncFolder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

} // namespace plinkfold
