/*
 * Reads input line by line from disk or from memory, and tells whether two names mean the same
 * file. ReadLine cuts lines out of a buffer that Fill loads again through the virtual ReadBytes
 * once it is used up, so the line logic is the same for both kinds of source. The disk file system
 * opens regular files as such sources; the memory one looks among its own texts first and passes
 * other names to the file system below.
 */
#include "input/file_system.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/files.h"

namespace plinkfold {

namespace {

constexpr size_t kChunk = 1 << 16;

// Device 1 and inode 42 give "disk:1:42". The prefix keeps these apart from the "path:" and
// "memory:" identities made further down.
std::string DiskIdentity(const FileId& id) {
    return "disk:" + std::to_string(id.device) + ":" + std::to_string(id.inode);
}

class FileLineSource : public LineSource {
  public:
    FileLineSource(std::string name, std::string identity, UniqueFile file)
        : LineSource(std::move(name), std::move(identity)), file_(std::move(file)) {}

  protected:
    size_t ReadBytes(char* into, size_t capacity, int& error) override {
        errno = 0;
        size_t n = std::fread(into, 1, capacity, file_.get());
        // Bytes that arrived before an error are handed on first; the error is reported by a call
        // that returns nothing. EIO stands in when errno was not set, because an error of 0 would
        // look like a normal end.
        if (n == 0 && std::ferror(file_.get()) != 0) error = errno != 0 ? errno : EIO;
        return n;
    }

  private:
    UniqueFile file_;
};

} // namespace

LineSource::LineSource(std::string name, std::string identity)
    : name_(std::move(name)), identity_(std::move(identity)) {}

// Call it only when the buffer is used up, since it overwrites the whole of it. A read error ends
// the input just as its real end does, so a caller learns of a cut only from Failed().
bool LineSource::Fill() {
    if (eof_) return false;
    if (buf_.empty()) buf_.resize(kChunk);
    int error = 0;
    len_ = ReadBytes(buf_.data(), buf_.size(), error);
    pos_ = 0;
    total_ += len_;
    if (len_ == 0) {
        eof_ = true;
        failed_ = error != 0;
        readError_ = error;
        return false;
    }
    return true;
}

LineSource::Read LineSource::ReadLine(std::string& out) {
    out.clear();
    // Tells a last line without a line end from the end of the input: "a\nb" gives "a", then "b",
    // then End.
    bool any = false;
    bool tooLong = false;
    // Appends a piece of the line, or drops it once the line has passed its bound.
    auto take = [&](const char* start, size_t n) {
        // The rest of an overlong line is still scanned up to its LF, so the next call starts at
        // the next line and the line numbers stay right.
        if (tooLong) return;
        if (out.size() + n > maxLine_) {
            tooLong = true;
            out.clear();
            out.shrink_to_fit();
            return;
        }
        out.append(start, n);
    };
    for (;;) {
        // The bound counts bytes fetched, not lines returned, so the call that fetches past it can
        // still return a line from that chunk. Later calls give TooLarge each time, as total_
        // never falls.
        if (total_ > maxTotal_) {
            eof_ = true;
            out.clear();
            return Read::TooLarge;
        }
        if (pos_ >= len_ && !Fill()) break;
        any = true;
        const char* start = buf_.data() + pos_;
        const void* nl = std::memchr(start, '\n', len_ - pos_);
        if (nl != nullptr) {
            size_t n = static_cast<size_t>(static_cast<const char*>(nl) - start);
            take(start, n);
            pos_ += n + 1;
            // Done on the joined line, so a CR at the end of one chunk and its LF at the start of
            // the next still count as one line end.
            if (!out.empty() && out.back() == '\r') out.pop_back();
            ++lineNo_;
            return tooLong ? Read::TooLong : Read::Line;
        }
        take(start, len_ - pos_);
        pos_ = len_;
    }
    if (total_ > maxTotal_) return Read::TooLarge;
    if (!any) return Read::End;
    ++lineNo_;
    return tooLong ? Read::TooLong : Read::Line;
}

size_t TextLineSource::ReadBytes(char* into, size_t capacity, int&) {
    // Once the text is used up this gives 0, which Fill takes as the end of the input.
    size_t n = std::min(capacity, text_.size() - at_);
    std::memcpy(into, text_.data() + at_, n);
    at_ += n;
    return n;
}

std::unique_ptr<LineSource> DiskFileSystem::Open(const std::string& path, std::string* reason) {
    auto why = [reason](std::string text) {
        if (reason != nullptr) *reason = std::move(text);
        return nullptr;
    };
    // Only a regular file: a device, a FIFO or a folder could block or never end.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return why(ReasonText(errno));
    if (S_ISDIR(st.st_mode)) return why(ReasonText(EISDIR));
    if (!S_ISREG(st.st_mode)) return why("not a regular file");
    UniqueFile f(std::fopen(path.c_str(), "rb"));
    if (!f) return why(ReasonText(errno));
    auto id = IdentifyFile(f.get());
    // The identity comes from the opened file, so two paths to one file compare equal. Without a
    // device and inode, only the path is left to compare.
    std::string identity = id ? DiskIdentity(*id) : "path:" + path;
    return std::make_unique<FileLineSource>(path, std::move(identity), std::move(f));
}

bool DiskFileSystem::IsRegularFile(const std::string& path) {
    return plinkfold::IsRegularFile(path);
}

std::string DiskFileSystem::Identity(const std::string& path) {
    auto id = IdentifyFile(path);
    return id ? DiskIdentity(*id) : std::string();
}

std::unique_ptr<LineSource> MemoryFileSystem::Open(const std::string& path, std::string* reason) {
    auto it = files_.find(path);
    if (it == files_.end()) {
        if (below_ != nullptr) return below_->Open(path, reason);
        if (reason != nullptr) *reason = ReasonText(ENOENT);
        return nullptr;
    }
    // The source gets its own copy of the text, so a later Add under this name does not change a
    // source already open.
    return std::make_unique<TextLineSource>(path, Identity(path), it->second);
}

// A text held here stands for the file below of that name, if there is one: the same file.
std::string MemoryFileSystem::Identity(const std::string& path) {
    std::string below = below_ != nullptr ? below_->Identity(path) : std::string();
    if (!below.empty()) return below;
    return files_.count(path) != 0 ? "memory:" + path : std::string();
}

bool MemoryFileSystem::IsRegularFile(const std::string& path) {
    if (files_.count(path) != 0) return true;
    return below_ != nullptr && below_->IsRegularFile(path);
}

} // namespace plinkfold
