#include "output/sink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "base/interrupt.h"

namespace plinkfold {

FileOutputSink::~FileOutputSink() {
    // Files not committed are dropped: their temporary files go with them.
    Close();
}

void FileOutputSink::Protect(const std::string& path) {
    if (auto id = IdentifyFile(path)) inputs_.push_back(*id);
}

namespace {

// True when a file beside `name` of the same stem and another extension (song2.mml beside
// song2.asm) could be the source that wrote it: then it is that song's own output, not the
// second file of an earlier split.
bool HasSourceOfItsOwn(const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path path(name);
    std::error_code ec;
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path other = it->path().filename();
        if (other.stem() == path.stem() && other.extension() != path.extension()) return true;
    }
    return false;
}

} // namespace

void FileOutputSink::RemoveStale(const std::string& name) {
    stale_.push_back(name);
}

bool FileOutputSink::Fail(const std::string& name, int err) {
    return Fail(name, ReasonText(err != 0 ? err : EIO));
}

bool FileOutputSink::Fail(const std::string& name, std::string reason) {
    failedName_ = name;
    reason_ = std::move(reason);
    return false;
}

OpenResult FileOutputSink::Open(const std::string& name) {
    Close();
    reason_.clear();
    failedName_.clear();
    // One look at the file the name leads to (through a link): which file it is, and what.
    struct stat st {};
    const bool exists = ::stat(name.c_str(), &st) == 0;
    if (exists &&
        std::find(inputs_.begin(), inputs_.end(), FileId{st.st_dev, st.st_ino}) != inputs_.end())
        return OpenResult::WouldOverwriteInput;
    // A link is followed: the file it names is the one written.
    std::string target = name;
    struct stat link {};
    if (::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(name.c_str(), resolved) == nullptr) {
            Fail(name, "a link to a file that does not exist");
            return OpenResult::Failed;
        }
        target = resolved;
    }
    Pending p;
    p.name = name;
    if (exists && !S_ISREG(st.st_mode)) {
        if (!S_ISCHR(st.st_mode)) {
            Fail(name, S_ISDIR(st.st_mode) ? ReasonText(EISDIR) : "not a regular file");
            return OpenResult::Failed;
        }
        p.direct.reset(std::fopen(target.c_str(), "w"));
        if (!p.direct) {
            Fail(name, errno);
            return OpenResult::Failed;
        }
    } else {
        p.atomic = std::make_unique<AtomicFile>();
        if (!p.atomic->Open(target)) {
            Fail(name, p.atomic->ErrorNumber());
            return OpenResult::Failed;
        }
    }
    files_.push_back(std::move(p));
    current_ = &files_.back();
    return OpenResult::Opened;
}

bool FileOutputSink::Write(std::string_view text) {
    if (current_ == nullptr) return false;
    std::FILE* f = current_->atomic ? current_->atomic->File() : current_->direct.get();
    if (int err = WriteAll(f, text, false); err != 0) return Fail(current_->name, err);
    return true;
}

bool FileOutputSink::Close() {
    if (current_ == nullptr) return true;
    Pending& p = *current_;
    current_ = nullptr;
    if (p.atomic) return p.atomic->Finish() || Fail(p.name, p.atomic->ErrorNumber());
    if (int err = CloseFile(p.direct); err != 0) return Fail(p.name, err);
    return true;
}

CommitResult FileOutputSink::Commit() {
    if (!Close()) return CommitResult::Failed;
    // Checked again now that the run has read all it reads: an include may be an output.
    for (const Pending& p : files_) {
        auto id = IdentifyFile(p.name);
        if (id && std::find(inputs_.begin(), inputs_.end(), *id) != inputs_.end()) {
            failedName_ = p.name;
            return CommitResult::WouldOverwriteInput;
        }
    }
    auto known = [this](const FileId& id) {
        return std::find(inputs_.begin(), inputs_.end(), id) != inputs_.end() ||
               (written_ != nullptr &&
                std::find(written_->begin(), written_->end(), id) != written_->end());
    };
    std::vector<std::string> remove;
    for (const std::string& name : stale_) {
        struct stat st {};
        if (::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            !known(FileId{st.st_dev, st.st_ino}) && !HasSourceOfItsOwn(name) &&
            std::none_of(files_.begin(), files_.end(),
                         [&name](const Pending& p) { return p.name == name; }))
            remove.push_back(name);
    }
    {
        // The outputs change together: all are renamed or none (the signals held back
        // meanwhile), and a stale file goes with them.
        SignalBlock block;
        std::vector<AtomicFile*> replaced;
        std::vector<const Pending*> owners;
        for (const Pending& p : files_) {
            if (!p.atomic) continue;
            replaced.push_back(p.atomic.get());
            owners.push_back(&p);
        }
        if (size_t failed = AtomicFile::ReplaceTogether(replaced); failed != replaced.size()) {
            Fail(owners[failed]->name, replaced[failed]->Reason());
            files_.clear(); // the temporary files go now
            stale_.clear();
            return CommitResult::Failed;
        }
        for (const std::string& name : remove)
            ::unlink(name.c_str());
    }
    // Then the folders, so that the renames last.
    std::vector<std::string> changed = remove, folders;
    for (const Pending& p : files_) {
        if (!p.atomic) continue;
        changed.push_back(p.atomic->Path());
        if (written_ != nullptr)
            if (auto id = IdentifyFile(p.name)) written_->push_back(*id);
    }
    for (const std::string& path : changed) {
        std::string folder = FolderOf(path);
        if (std::find(folders.begin(), folders.end(), folder) != folders.end()) continue;
        folders.push_back(folder);
        SyncFolder(path);
    }
    files_.clear();
    stale_.clear();
    return CommitResult::Committed;
}

OpenResult MemoryOutputSink::Open(const std::string& name) {
    current_ = &files_[name];
    current_->clear();
    return OpenResult::Opened;
}

bool MemoryOutputSink::Write(std::string_view text) {
    if (current_ == nullptr) return false;
    current_->append(text);
    return true;
}

const std::string* MemoryOutputSink::File(const std::string& name) const {
    auto it = files_.find(name);
    return it == files_.end() ? nullptr : &it->second;
}

} // namespace plinkfold
