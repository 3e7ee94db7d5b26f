// The file helpers every layer shares: the owned file handle, file tests and identities,
// whole-file reads, and writes whose failure comes back as the system's error number.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace plinkfold {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f != nullptr) std::fclose(f);
    }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// What makes two names the same file on disk.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId&) const = default;
};

std::optional<FileId> IdentifyFile(const std::string& path);
std::optional<FileId> IdentifyFile(std::FILE* f);

// True when the name denotes an existing regular file (not a folder or a device).
bool IsRegularFile(const std::string& path);
bool IsDirectory(const std::string& path);
// True when both names denote the same existing file.
bool SameFile(const std::string& a, const std::string& b);

// The last component of a path: the file's name without its folder.
std::string BaseName(const std::string& path);
// The folder that holds `path`: "." for a name without one, "/" for a file at the root.
std::string FolderOf(const std::string& path);
// The name from the root, without "." and ".." parts; the name itself when the working folder
// cannot be found.
std::string AbsolutePath(const std::string& path);

// `name` with the extension of its last path component replaced by `extension` (or
// `extension` appended when that component has no '.').
std::string WithExtension(const std::string& name, const std::string& extension);

// The whole content of a regular file; nullopt when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Writes all of `text` (and flushes when asked); 0, or the system's error number.
int WriteAll(std::FILE* f, std::string_view text, bool flush);
// Flushes and closes the file; 0, or the system's error number of the first failure.
int CloseFile(UniqueFile& f);

// Flushes standard output; when anything written to it was lost (`writeError`, the error
// number of an earlier failed write, or a failure now: a closed pipe, as SIGPIPE is ignored),
// says so on standard error as "PROGRAM: cannot write standard output: reason" and returns
// false.
bool StandardOutputWritten(const char* program, int writeError);

// The system's words for an error number ("No space left on device").
std::string ReasonText(int err);

} // namespace plinkfold
