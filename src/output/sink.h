// Where the output files of a compile run go: files on disk, or texts in memory.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"

namespace plinkfold {

enum class OpenResult { Opened, Failed, WouldOverwriteInput };

class OutputSink {
  public:
    virtual ~OutputSink() = default;
    // Makes the file of that name, created or emptied, the one that writes go to.
    virtual OpenResult open(const std::string& name) = 0;
    // False when the text cannot be written: the file is then closed.
    virtual bool write(std::string_view text) = 0;
    // Closes the current file; false when what was written cannot be kept.
    virtual bool close() = 0;
    // The system's reason for the last failure, "" when it gave none.
    virtual std::string reason() const = 0;
    // A file the run reads: it is never opened for writing.
    virtual void protect(const std::string& path) { (void)path; }
};

// Files on disk, each line written through at once, so a file holds every line written so far.
class FileOutputSink : public OutputSink {
  public:
    void protect(const std::string& path) override;

    OpenResult open(const std::string& name) override;
    bool write(std::string_view text) override;
    bool close() override;
    std::string reason() const override { return reason_; }

  private:
    std::vector<FileId> inputs_;
    UniqueFile file_;
    std::string reason_;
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
