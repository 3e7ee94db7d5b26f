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
    virtual OpenResult Open(const std::string& name) = 0;
    // False when the text cannot be written.
    virtual bool Write(std::string_view text) = 0;
    // False for a sink that keeps no text: then the writer renders none and writes none.
    virtual bool TakesText() const { return true; }
    // Ends the current file; false when what was written cannot be kept.
    virtual bool Close() = 0;
    // Puts every file written into place: the run has succeeded. On a failure failedName()
    // and reason() say which file and why.
    virtual CommitResult Commit() { return CommitResult::Committed; }
    // The file and the system's reason of the last failure ("" when it gave none).
    virtual std::string Reason() const = 0;
    virtual std::string FailedName() const { return {}; }
    // A file the run reads: it is never opened for writing.
    virtual void Protect(const std::string& path) { (void)path; }
    // A file of an earlier run that this one makes stale (the second file of a song that
    // no longer splits): Commit() removes it with the change of the outputs.
    virtual void RemoveStale(const std::string& name) { (void)name; }
};

// Files on disk, each written under a temporary name beside it and renamed into place only
// by commit(), so a run that fails leaves every earlier file as it was. An existing output
// that is a character device (/dev/null) is written in place; a link is followed to the
// file it names; any other existing output that is not a regular file is refused. The
// handled signals (base/interrupt.h) are held back while the files are put into place, so
// an interrupted run leaves the old set of outputs or the new one; a target that has become
// a folder fails the commit before anything changes, and a rename that fails puts back the
// files the earlier renames replaced (AtomicFile::ReplaceTogether). A stale file is removed
// only when it is a regular file (not a link), no input of the run, and none of the files
// `written` lists: the outputs of earlier files of the same command line, which Commit()
// adds to.
class FileOutputSink : public OutputSink {
  public:
    explicit FileOutputSink(std::vector<FileId>* written = nullptr) : written_(written) {}
    ~FileOutputSink() override;

    OpenResult Open(const std::string& name) override;
    bool Write(std::string_view text) override;
    bool Close() override;
    CommitResult Commit() override;
    std::string Reason() const override { return reason_; }
    std::string FailedName() const override { return failedName_; }
    void Protect(const std::string& path) override;
    void RemoveStale(const std::string& name) override;

  private:
    struct Pending {
        std::string name;
        std::unique_ptr<AtomicFile> atomic; // a file put into place by commit()
        UniqueFile direct;                  // a device written in place
    };
    bool Fail(const std::string& name, int err);
    bool Fail(const std::string& name, std::string reason);

    std::vector<FileId>* written_;
    std::vector<FileId> inputs_;
    std::vector<std::string> stale_;
    std::vector<Pending> files_;
    Pending* current_ = nullptr;
    std::string reason_, failedName_;
};

// Output files kept as the song image alone: no text is rendered (the compile in memory,
// whose files are rendered from the image when asked for).
class ImageOnlySink : public OutputSink {
  public:
    OpenResult Open(const std::string& name) override {
        (void)name;
        return OpenResult::Opened;
    }
    bool Write(std::string_view text) override {
        (void)text;
        return true;
    }
    bool TakesText() const override { return false; }
    bool Close() override { return true; }
    std::string Reason() const override { return {}; }
};

// Output files as texts, by name.
class MemoryOutputSink : public OutputSink {
  public:
    OpenResult Open(const std::string& name) override;
    bool Write(std::string_view text) override;
    bool Close() override { return true; }
    std::string Reason() const override { return {}; }

    // The text of a file written, if it was.
    const std::string* File(const std::string& name) const;
    const std::map<std::string, std::string>& Files() const { return files_; }

  private:
    std::map<std::string, std::string> files_;
    std::string* current_ = nullptr;
};

} // namespace plinkfold
