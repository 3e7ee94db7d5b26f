/*
 * Sends output to standard output, straight into a character device or FIFO, or through an atomic
 * writer for regular and new files. Open picks the route and sets out_, the stream that the
 * writing methods share until Commit clears it. A failure stays in error_ and makes later writes,
 * splices and commits refuse, so calls can be chained and the reason read at the end.
 */
#include "play/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

namespace plinkfold::play {

std::string OutputDescription(const std::string& path) {
    return path == kStandardOutput ? std::string("standard output") : path;
}

bool OutputFile::Fail(int err) {
    // An err of 0 means the failing call left no reason, so it is reported as an I/O error.
    error_ = "cannot write " + OutputDescription(path_) + ": " + ReasonText(err != 0 ? err : EIO);
    return false;
}

bool OutputFile::Open(const std::string& path) {
    path_ = path;
    if (path == kStandardOutput) {
        kind_ = Kind::Stream;
        out_ = stdout;
        return true;
    }
    std::string target = path;
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it and hide that the path is a link.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // A link is never replaced: what it leads to is written instead.
        if (::stat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return Fail(errno);
            error_ =
                "cannot write " + path + ": it is a symbolic link to a file that does not exist";
            return false;
        }
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) == nullptr) return Fail(errno);
        // From here on the link's destination is the target, so the link itself stays in place.
        target = resolved;
    } else if (::stat(path.c_str(), &st) != 0) {
        // Nothing there (or a folder on the way that cannot be searched): the temporary
        // file's creation gives the reason.
        st.st_mode = S_IFREG;
    }
    if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
        // Opened without O_CREAT or O_TRUNC, since the device or FIFO already exists. O_NOCTTY
        // keeps a terminal from becoming the controlling one. Opening a FIFO waits here until it
        // has a reader.
        int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return Fail(errno);
        inPlace_.reset(::fdopen(fd, "wb"));
        if (!inPlace_) {
            // Saved first because close may change errno.
            int err = errno;
            ::close(fd);
            return Fail(err);
        }
        kind_ = Kind::InPlace;
        out_ = inPlace_.get();
        return true;
    }
    if (!S_ISREG(st.st_mode)) {
        error_ = "cannot write " + path + ": it is not a file, a character device or a FIFO";
        return false;
    }
    if (!atomic_.Open(target)) {
        error_ = atomic_.Error();
        return false;
    }
    kind_ = Kind::Atomic;
    out_ = atomic_.File();
    return true;
}

bool OutputFile::Write(const void* data, size_t size) {
    if (out_ == nullptr || !error_.empty()) return false;
    // Cleared so that a short write that sets no errno isn't blamed on an older error.
    errno = 0;
    if (std::fwrite(data, 1, size, out_) != size) return Fail(errno);
    if (kind_ == Kind::Atomic) atomic_.Wrote(size);
    return true;
}

bool OutputFile::WriteAt(uint64_t offset, const void* data, size_t size) {
    if (out_ == nullptr || !error_.empty() || !CanRewrite()) return false;
    errno = 0;
    if (::fseeko(out_, static_cast<off_t>(offset), SEEK_SET) != 0) return Fail(errno);
    if (std::fwrite(data, 1, size, out_) != size) return Fail(errno);
    // Back to the end, so that the next Write appends instead of continuing after the rewritten
    // bytes.
    if (::fseeko(out_, 0, SEEK_END) != 0) return Fail(errno);
    return true;
}

namespace {

// The whole of a read or write at an offset (`io` is pread or pwrite); errno set when it fails.
template <typename Byte, typename Io>
bool WholeAt(Io io, int fd, Byte* data, size_t size, uint64_t offset) {
    // One call may transfer less than asked, so the loop carries on from where it stopped. An
    // interrupted call is repeated; a call that moves nothing counts as an error, which also
    // covers reading past the end of the file.
    while (size > 0) {
        const ssize_t n = io(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

bool ReadAt(int fd, uint8_t* data, size_t size, uint64_t offset) {
    return WholeAt(::pread, fd, data, size, offset);
}

bool WriteAtOffset(int fd, const uint8_t* data, size_t size, uint64_t offset) {
    return WholeAt(::pwrite, fd, data, size, offset);
}

} // namespace

bool OutputFile::Splice(uint64_t offset, uint64_t replaced, const void* data, size_t size) {
    if (out_ == nullptr || !error_.empty() || !CanRewrite()) return false;
    errno = 0;
    // pread and pwrite bypass the stream's buffer, so buffered bytes must reach the file first;
    // the size from fstat depends on this too.
    if (std::fflush(out_) != 0) return Fail(errno);
    const int fd = ::fileno(out_);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Fail(errno);
    const auto end = static_cast<uint64_t>(st.st_size);
    if (offset + replaced > end) return Fail(EINVAL);
    // The bytes after the replaced ones move from `from` to `to`, a block at a time: from
    // their end when they move on, so that none is written over before it is read.
    const uint64_t from = offset + replaced, to = offset + size, tail = end - from;
    std::vector<uint8_t> block(1 << 16);
    for (uint64_t done = 0; done < tail && from != to;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), tail - done));
        // With a tail of 100000 bytes moving on, the first block starts at 34464 and holds 65536
        // bytes, and the second starts at 0 with the remaining 34464. Moving back, the blocks
        // start at 0 and 65536.
        const uint64_t at = to > from ? tail - done - n : done;
        if (!ReadAt(fd, block.data(), n, from + at) || !WriteAtOffset(fd, block.data(), n, to + at))
            return Fail(errno);
        done += n;
    }
    // Only a shrinking file needs cutting, as its old last bytes remain past the moved tail. A
    // growing one is extended by the writes themselves.
    if (to < from && ::ftruncate(fd, static_cast<off_t>(to + tail)) != 0) return Fail(errno);
    // Written last: when the file grows, the new data covers the start of the old tail, which must
    // have been moved by then.
    if (!WriteAtOffset(fd, static_cast<const uint8_t*>(data), size, offset)) return Fail(errno);
    if (::fseeko(out_, 0, SEEK_END) != 0) return Fail(errno);
    return true;
}

bool OutputFile::Commit() {
    if (out_ == nullptr || !error_.empty()) return false;
    std::FILE* out = out_;
    // Cleared before the outcome is known, so a second Commit or a later write returns false even
    // after a failure here.
    out_ = nullptr;
    switch (kind_) {
    case Kind::Stream: {
        errno = 0;
        // Standard output is flushed but left open; ferror also catches an error from an earlier
        // write to the stream.
        if (std::fflush(out) != 0 || std::ferror(out) != 0) return Fail(errno);
        return true;
    }
    case Kind::InPlace: {
        int err = CloseFile(inPlace_);
        return err == 0 || Fail(err);
    }
    case Kind::Atomic:
        if (!atomic_.Commit()) {
            error_ = atomic_.Error();
            return false;
        }
        return true;
    case Kind::None:
        break;
    }
    return false;
}

bool WriteOutputFile(const std::string& path, const std::vector<uint8_t>& bytes,
                     std::string& error) {
    OutputFile out;
    // Each step runs only if the one before succeeded, so nothing is committed after a failed
    // write.
    bool ok = out.Open(path) && out.Write(bytes.data(), bytes.size()) && out.Commit();
    if (!ok) error = out.Error();
    return ok;
}

bool SameOutput(const std::string& a, const std::string& b) {
    if (a == kStandardOutput || b == kStandardOutput) return a == b;
    if (SameFile(a, b)) return true;
    std::error_code ea, eb;
    // Resolves paths whose last parts don't exist yet, so two spellings of a file still to be
    // created compare equal. If either can't be resolved, they count as different.
    auto ca = std::filesystem::weakly_canonical(a, ea);
    auto cb = std::filesystem::weakly_canonical(b, eb);
    return !ea && !eb && ca == cb;
}

} // namespace plinkfold::play
