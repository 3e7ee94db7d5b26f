// Where source lines come from: a line source reads one file or one text line by line, and a
// file system opens the sources a compile reads by name (the disk, or files held in memory).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace plinkfold {

// Reads one source line by line; lines of any length are read whole.
class LineSource {
  public:
    // `identity` tells whether two sources are the same file, however they were named.
    LineSource(std::string name, std::string identity);
    virtual ~LineSource() = default;
    LineSource(const LineSource&) = delete;
    LineSource& operator=(const LineSource&) = delete;

    enum class Read {
        Line,     // a line is in `out`
        End,      // the end of the input: nothing was read
        TooLong,  // a line longer than the bound was read to its end and dropped
        TooLarge, // the input passed its size bound: nothing more is read
    };
    // Bounds of one line and of the whole input, in bytes.
    void SetBounds(size_t maxLine, uint64_t maxTotal) {
        maxLine_ = maxLine;
        maxTotal_ = maxTotal;
    }
    // The next line without its line end; a CR directly before the LF is dropped.
    Read ReadLine(std::string& out);
    // True when a read error cut the input short.
    bool Failed() const { return failed_; }
    // The system's error number of a read error.
    int ReadError() const { return readError_; }
    const std::string& Name() const { return name_; }
    const std::string& Identity() const { return identity_; }
    // The bytes taken from the input so far.
    uint64_t BytesRead() const { return total_; }
    // The number of the line last read, from 1.
    long LineNumber() const { return lineNo_; }

  protected:
    // Up to `capacity` bytes of the input; 0 at its end. Sets `error` to the system's error
    // number on a read error.
    virtual size_t ReadBytes(char* into, size_t capacity, int& error) = 0;

  private:
    bool Fill();

    std::string name_, identity_;
    std::vector<char> buf_;
    size_t pos_ = 0;
    size_t len_ = 0;
    bool eof_ = false;
    bool failed_ = false;
    int readError_ = 0;
    long lineNo_ = 0;
    size_t maxLine_ = SIZE_MAX;
    uint64_t maxTotal_ = UINT64_MAX;
    uint64_t total_ = 0;
};

// A source held as text.
class TextLineSource : public LineSource {
  public:
    TextLineSource(std::string name, std::string identity, std::string text)
        : LineSource(std::move(name), std::move(identity)), text_(std::move(text)) {}

  protected:
    size_t ReadBytes(char* into, size_t capacity, int& error) override;

  private:
    std::string text_;
    size_t at_ = 0;
};

class FileSystem {
  public:
    virtual ~FileSystem() = default;
    // The regular file of that name, read from its start; null when it cannot be opened,
    // with the system's reason in `reason` when given.
    virtual std::unique_ptr<LineSource> Open(const std::string& path,
                                             std::string* reason = nullptr) = 0;
    virtual bool IsRegularFile(const std::string& path) = 0;
    // What tells this file from every other, whatever its name; "" when it does not exist.
    virtual std::string Identity(const std::string& path) = 0;
};

// The files on disk.
class DiskFileSystem : public FileSystem {
  public:
    std::unique_ptr<LineSource> Open(const std::string& path,
                                     std::string* reason = nullptr) override;
    bool IsRegularFile(const std::string& path) override;
    std::string Identity(const std::string& path) override;
};

// Files held in memory by name, optionally over another file system: a name held here hides
// the file of that name below (the studio's unsaved text over the file on disk).
class MemoryFileSystem : public FileSystem {
  public:
    explicit MemoryFileSystem(FileSystem* below = nullptr) : below_(below) {}
    void Add(const std::string& path, std::string text) { files_[path] = std::move(text); }

    std::unique_ptr<LineSource> Open(const std::string& path,
                                     std::string* reason = nullptr) override;
    bool IsRegularFile(const std::string& path) override;
    std::string Identity(const std::string& path) override;

  private:
    FileSystem* below_;
    std::map<std::string, std::string> files_;
};

} // namespace plinkfold
