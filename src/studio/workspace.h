// The one file the studio edits: read from disk, and saved through a temporary file and a
// rename, but only over the text that was loaded or last saved: a file changed on disk in
// between is a conflict for the page to settle, never overwritten silently.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace plinkfold::studio {

// What the file on disk holds. `version` tells two contents apart ("none": no file).
struct DiskText {
    bool exists = false;
    std::string text;
    std::string version;
};

// The version of a text: its length and a 64-bit hash, or "none" for no file.
std::string VersionOf(const std::optional<std::string>& text);

// `text`, as the editor holds it, in the style of the file it replaces (`disk`; none: a new
// file): every line end as the one the file uses most, and the file's byte order mark.
std::string InFileStyle(const std::string& text, const std::optional<std::string>& disk);

// `text` with every line end (CRLF, CR, LF) as LF, as the editor holds it.
std::string EditorLineEnds(const std::string& text);

class Workspace {
  public:
    // The file at `path`, which need not exist yet; nullopt with `error` when it is a folder
    // or cannot be read, when its folder does not exist, or when it is larger than the
    // studio takes.
    static std::optional<Workspace> Open(const std::string& path, std::string& error);
    Workspace(Workspace&& other) noexcept : path_(std::move(other.path_)) {}

    const std::string& Path() const { return path_; }
    // The file as it is now on disk; nullopt with `error` when it cannot be read.
    std::optional<DiskText> Read(std::string& error) const;

    enum class SaveStatus { Saved, Conflict, Failed };
    struct SaveResult {
        SaveStatus status = SaveStatus::Failed;
        std::string version; // saved: of the text written; conflict: of the file on disk
        std::string error;
    };
    // Writes `text` in the file's style (InFileStyle) unless the file on disk is no longer at
    // version `base` (and `force` is false). A file that is a symbolic link is written where
    // the link points, with the permissions it had. The version is of the bytes written.
    SaveResult Save(const std::string& text, const std::string& base, bool force);

  private:
    explicit Workspace(std::string path) : path_(std::move(path)) {}
    std::string path_;
    mutable std::mutex mutex_; // one save or read at a time
};

} // namespace plinkfold::studio
