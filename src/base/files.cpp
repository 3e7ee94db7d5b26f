/*
 * Looks up files by path or open stream, takes path strings apart, and wraps stdio so that a
 * failed read, write or close reaches the caller. Identity is the device and inode pair from stat,
 * which follows symbolic links. The writing helpers clear errno before their stdio calls, so that
 * LastError() afterwards reports this failure and not a stale one.
 */
#include "base/files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace plinkfold {

namespace {

// Never 0, since callers take 0 as success: a stream error that left no errno becomes EIO.
int LastError() {
    return errno != 0 ? errno : EIO;
}

} // namespace

std::optional<FileId> IdentifyFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

std::optional<FileId> IdentifyFile(std::FILE* f) {
    struct stat st {};
    if (f == nullptr || ::fstat(fileno(f), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SameFile(const std::string& a, const std::string& b) {
    auto ia = IdentifyFile(a);
    auto ib = IdentifyFile(b);
    // Two paths that cannot be looked up are not the same file, even when their text is equal.
    return ia && ib && *ia == *ib;
}

std::string WithExtension(const std::string& name, const std::string& extension) {
    size_t slash = name.rfind('/');
    size_t dot = name.rfind('.');
    // A dot in a folder's name is no extension: "a.b/c" with ".o" gives "a.b/c.o", while "a/c.x"
    // gives "a/c.o".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return name + extension;
    return name.substr(0, dot) + extension;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string AbsolutePath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    // Works on the text, so "link/.." is dropped even where link is a symbolic link to another
    // folder.
    return ec ? path : p.lexically_normal().string();
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    // Checked before opening, because fopen on a named pipe would wait for a writer.
    if (!IsRegularFile(path)) return std::nullopt;
    UniqueFile f(std::fopen(path.c_str(), "rb"));
    if (!f) return std::nullopt;
    std::string out;
    char buf[1 << 16];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0)
        out.append(buf, n);
    // fread returns 0 on an error as at the end, so a partial text is discarded here.
    if (std::ferror(f.get()) != 0) return std::nullopt;
    return out;
}

int WriteAll(std::FILE* f, std::string_view text, bool flush) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) return LastError();
    if (flush && std::fflush(f) != 0) return LastError();
    return 0;
}

int CloseFile(UniqueFile& f) {
    if (!f) return 0;
    std::FILE* raw = f.release();
    errno = 0;
    int err = 0;
    // The error flag also catches an earlier failed write, which fclose alone may not report.
    if (std::fflush(raw) != 0 || std::ferror(raw) != 0) err = LastError();
    if (std::fclose(raw) != 0 && err == 0) err = LastError();
    return err;
}

bool StandardOutputWritten(const char* program, int writeError) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    if (flushed && writeError == 0) return true;
    const int err = writeError != 0 ? writeError : LastError();
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", program,
                 ReasonText(err).c_str());
    return false;
}

std::string ReasonText(int err) {
    return std::strerror(err);
}

} // namespace plinkfold
