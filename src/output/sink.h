// Where the output files of a compile run go: files on disk, or texts in memory.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "base/files.h"

namespace plinkfold {

enum class OpenResult { Opened, Failed, WouldOverwriteInput };
enum class CommitResult { Committed, Failed, WouldOverwriteInput };

class OutputSink {
  public:
    virtual ~OutputSink() = default;
    // Makes the file of that name, created or emptied, the one that writes go to.
    virtual OpenResult open(const std::string& name) = 0;
    // False when the text cannot be written.
    virtual bool write(std::string_view text) = 0;
    // Ends the current file; false when what was written cannot be kept.
    virtual bool close() = 0;
    // Puts every file written into place: the run has succeeded. On a failure failedName()
    // and reason() say which file and why.
    virtual CommitResult commit() { return CommitResult::Committed; }
    // The file and the system's reason of the last failure ("" when it gave none).
    virtual std::string reason() const = 0;
    virtual std::string failedName() const { return {}; }
    // A file the run reads: it is never opened for writing.
    virtual void protect(const std::string& path) { (void)path; }
};

// Files on disk, each written under a temporary name beside it and renamed into place only
// by commit(), so a run that fails leaves every earlier file as it was. An existing output
// that is a character device (/dev/null) is written in place; a link is followed to the
// file it names; any other existing output that is not a regular file is refused.
class FileOutputSink : public OutputSink {
  public:
    ~FileOutputSink() override;

    OpenResult open(const std::string& name) override;
    bool write(std::string_view text) override;
    bool close() override;
    CommitResult commit() override;
    std::string reason() const override { return reason_; }
    std::string failedName() const override { return failedName_; }
    void protect(const std::string& path) override;

  private:
    struct Pending {
        std::string name;
        std::unique_ptr<AtomicFile> atomic; // a file put into place by commit()
        UniqueFile direct;                  // a device written in place
    };
    bool fail(const std::string& name, int err);
    bool fail(const std::string& name, std::string reason);

    std::vector<FileId> inputs_;
    std::vector<Pending> files_;
    Pending* current_ = nullptr;
    std::string reason_, failedName_;
};

// Output files as texts, by name.
class MemoryOutputSink : public OutputSink {
  public:
    OpenResult open(const std::string& name) override;
    bool write(std::string_view text) override;
    bool close() override { return true; }
    std::string reason() const override { return {}; }

    // The text of a file written, if it was.
    const std::string* file(const std::string& name) const;
    const std::map<std::string, std::string>& files() const { return files_; }

  private:
    std::map<std::string, std::string> files_;
    std::string* current_ = nullptr;
};

} // namespace plinkfold
