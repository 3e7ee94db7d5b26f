// A file written under a temporary name beside its target and renamed over it only by
// Commit(), so a failed write never leaves a half-written file or clobbers the old one; an
// interrupted run removes the temporary file (base/interrupt.h).
//
// The new file takes the mode (and, where the system allows, the owner and group) of the
// regular file it replaces. It is a new file: a hard link to the old one keeps the old
// content. Its data reach the disk before the rename, and the rename before Commit() returns,
// so a power loss leaves the old file or the new one, never an empty one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "base/interrupt.h"

namespace plinkfold {

class AtomicFile {
  public:
    AtomicFile() = default;
    ~AtomicFile(); // closes and removes the temporary file unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file, with the mode of the file it replaces or else the mode a
    // plain create would give; false with Error() "cannot create PATH: reason".
    bool Open(const std::string& path);
    std::FILE* File() const { return f_; }
    // Before the first write: the file is to hold about `bytes`, written in large blocks. Its
    // room on the disk is taken at once where the file system can (what is left over goes at
    // Finish()), each write goes to the file as it comes, unbuffered, and what is written goes
    // on to the disk while the writing goes on (Wrote()), so that Finish() has little left to
    // wait for.
    void Expect(uint64_t bytes);
    // `size` more bytes were written through File() at its end.
    void Wrote(size_t size) {
        written_ += size;
        if (reserved_ > 0 && written_ >= synced_ + kSyncWindow) SyncBehind();
    }
    // The target's path, as given to Open().
    const std::string& Path() const { return path_; }
    // Flushes the temporary file to disk and closes it; it stays until Commit() or the end.
    // False with Error() set.
    bool Finish();
    // Finishes it, renames it over the target and flushes the folder; false with Error() set.
    bool Commit();
    // Finishes the files and renames each over its target, all or none, leaving the folders
    // to SyncFolder(). Every target is checked first: one that stands and is no regular file
    // (a folder) fails them all before anything changes. Each target that stands is kept
    // under a backup name beside it until the last rename is done, so a rename that fails
    // after earlier ones puts back the files those replaced; the backups go at the end. The
    // handled signals are held back meanwhile. On a failure, the index of the file that
    // failed (its Error() and Reason() say why); files.size() on success.
    static size_t ReplaceTogether(std::span<AtomicFile* const> files);
    // Records a write failure ("cannot write PATH: reason" for errno `err`); returns false.
    bool Fail(int err);
    const std::string& Error() const { return error_; }
    // The system's error number of the failure, 0 when there was none.
    int ErrorNumber() const { return errno_; }
    // Why it failed, in the system's words ("Is a directory", "not a regular file").
    const std::string& Reason() const { return reason_; }

  private:
    // Checks the target: none, or a regular file; with `backup`, one that stands is kept
    // under a backup name beside it (a hard link, or a copy where the file system has no
    // links) while the files are replaced.
    bool KeepTarget(bool backup);
    void DropBackup();
    void SyncBehind();

    static constexpr size_t kBuffer = 1 << 16;        // the stdio buffer's size
    static constexpr uint64_t kSyncWindow = 8u << 20; // bytes sent on to the disk at a time

    std::string path_, temp_, error_, reason_, backup_;
    bool targetStood_ = false;
    std::FILE* f_ = nullptr;
    int errno_ = 0;
    uint64_t reserved_ = 0;             // bytes of room taken by Expect()
    uint64_t written_ = 0, synced_ = 0; // bytes written, and sent on to the disk
    TempFileGuard guard_;
};

// Flushes the folder that holds `path` to disk, so that a rename in it lasts; a folder that
// cannot be flushed is left as it is.
void SyncFolder(const std::string& path);

} // namespace plinkfold
