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
            reason_ = ReasonText(errno_);
            error_ = "cannot create " + path + ": " + reason_;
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
        reason_ = ReasonText(errno_);
        error_ = "cannot create " + path + ": " + reason_;
        ::close(fd);
        return false;
    }
    std::setvbuf(f_, nullptr, _IOFBF, kBuffer);
    return true;
}

void AtomicFile::Expect(uint64_t bytes) {
    if (f_ == nullptr || bytes == 0 || written_ > 0) return;
    reserved_ = bytes;
    // Each write goes to the file as it comes: through the 64 KB buffer a 128 KB block became
    // a copy and two writes of half its size.
    std::setvbuf(f_, nullptr, _IONBF, 0);
    // Where the file system cannot, the room is taken as the bytes come, as without it.
    (void)::fallocate(::fileno(f_), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
}

// A window of bytes written (unbuffered, as Expect() set them): their writing to the disk
// starts now, without waiting for it.
void AtomicFile::SyncBehind() {
    if (f_ == nullptr) return;
    (void)::sync_file_range(::fileno(f_), static_cast<off_t>(synced_),
                            static_cast<off_t>(kSyncWindow), SYNC_FILE_RANGE_WRITE);
    synced_ += kSyncWindow;
}

bool AtomicFile::Fail(int err) {
    errno_ = err != 0 ? err : EIO;
    reason_ = ReasonText(errno_);
    error_ = "cannot write " + path_ + ": " + reason_;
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
    // Room taken past the end is given back; where it cannot be, only room is lost.
    struct stat st {};
    if (reserved_ > 0 && ::fstat(::fileno(f.get()), &st) == 0 &&
        static_cast<uint64_t>(st.st_size) < reserved_ &&
        ::ftruncate(::fileno(f.get()), st.st_size) != 0)
        errno = 0;
    // A file system that cannot flush (EINVAL) has nothing to flush.
    if (::fsync(::fileno(f.get())) != 0 && errno != EINVAL && errno != EROFS) {
        const int err = errno;
        CloseFile(f);
        return Fail(err);
    }
    if (int err = CloseFile(f); err != 0) return Fail(err);
    return true;
}

bool AtomicFile::KeepTarget(bool backup) {
    constexpr int kAttempts = 16;
    targetStood_ = false;
    struct stat st {};
    if (::lstat(path_.c_str(), &st) != 0) return errno == ENOENT || Fail(errno);
    if (!S_ISREG(st.st_mode)) {
        errno_ = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        reason_ = S_ISDIR(st.st_mode) ? ReasonText(EISDIR) : "not a regular file";
        error_ = "cannot write " + path_ + ": " + reason_;
        return false;
    }
    targetStood_ = true;
    if (!backup) return true;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string name = path_ + ".oldXXXXXX";
        int fd = ::mkstemp(name.data());
        if (fd < 0) return Fail(errno);
        ::close(fd);
        // The name is free and unlikely to be taken again before the link takes it.
        ::unlink(name.c_str());
        if (::link(path_.c_str(), name.c_str()) == 0) {
            backup_ = std::move(name);
            return true;
        }
        if (errno == EEXIST) continue;
        // A file system without hard links: the backup is a copy.
        UniqueFile from(std::fopen(path_.c_str(), "rb"));
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (!from || fd < 0) {
            const int err = errno;
            if (fd >= 0) ::close(fd);
            return Fail(err);
        }
        backup_ = std::move(name);
        char buffer[1 << 14];
        size_t got = 0;
        bool ok = true;
        while (ok && (got = std::fread(buffer, 1, sizeof buffer, from.get())) > 0)
            ok = ::write(fd, buffer, got) == static_cast<ssize_t>(got);
        ok = ok && std::ferror(from.get()) == 0 && ::fchmod(fd, st.st_mode & 07777) == 0;
        const int err = errno;
        ok = ::close(fd) == 0 && ok;
        return ok || Fail(err);
    }
    return Fail(EEXIST);
}

void AtomicFile::DropBackup() {
    if (!backup_.empty()) ::unlink(backup_.c_str());
    backup_.clear();
}

size_t AtomicFile::ReplaceTogether(std::span<AtomicFile* const> files) {
    const size_t all = files.size();
    for (size_t i = 0; i < all; ++i)
        if (!files[i]->Finish()) return i;
    SignalBlock block; // renamed and unregistered together, or put back
    size_t failed = all;
    for (size_t i = 0; i < all && failed == all; ++i) {
        // One file replaces its target in a single rename: it needs no backup.
        if (!files[i]->KeepTarget(all > 1)) failed = i;
    }
    size_t renamed = 0;
    for (; failed == all && renamed < all; ++renamed) {
        AtomicFile& f = *files[renamed];
        if (std::rename(f.temp_.c_str(), f.path_.c_str()) != 0) {
            f.Fail(errno);
            failed = renamed;
            break;
        }
        f.temp_.clear();
        f.guard_ = TempFileGuard();
    }
    if (failed != all) {
        // The files already renamed give their places back. A backup that cannot be put
        // back stays where it is: it holds the only copy of the old file.
        for (size_t j = renamed; j-- > 0;) {
            AtomicFile& f = *files[j];
            if (!f.targetStood_) {
                ::unlink(f.path_.c_str());
            } else if (!f.backup_.empty()) {
                (void)std::rename(f.backup_.c_str(), f.path_.c_str());
                f.backup_.clear();
            }
        }
    }
    for (AtomicFile* f : files)
        f->DropBackup();
    return failed;
}

bool AtomicFile::Commit() {
    AtomicFile* self = this;
    if (ReplaceTogether({&self, 1}) == 0) return false;
    SyncFolder(path_);
    return true;
}

void SyncFolder(const std::string& path) {
    int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

} // namespace plinkfold
