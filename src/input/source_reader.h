// The current source line, the character stream with one character of pushback, and the
// stack of include files being read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "output/console.h"

namespace plinkfold {

struct Settings;

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f != nullptr) std::fclose(f);
    }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Reads one source file line by line; lines of any length are read whole.
class LineSource {
  public:
    LineSource(std::string name, UniqueFile file);
    // False at the end of the file with nothing read. A CR directly before the LF is dropped.
    bool readLine(std::string& out);
    bool failed() const { return failed_; }
    const std::string& name() const { return name_; }
    long lineNumber() const { return lineNo_; }
    std::FILE* file() const { return file_.get(); }

  private:
    bool fill();

    std::string name_;
    UniqueFile file_;
    std::vector<char> buf_;
    size_t pos_ = 0;
    size_t len_ = 0;
    bool eof_ = false;
    bool failed_ = false;
    long lineNo_ = 0;
};

class SourceReader : public PositionSource {
  public:
    static constexpr int kMaxSuspended = 15;

    SourceReader(const Settings& settings, Console& console);
    ~SourceReader() override;

    // Opens the main source; false when it cannot be opened (a folder counts as such).
    bool open(const std::string& name);
    void close();

    void ReadNextLine();
    int AtEOF() const { return atEof_ ? 1 : 0; }
    int BufferEmpty() const { return pos_ >= line_.size() ? 1 : 0; }
    int NextInputChar();
    void ReplaceInputChar(int c);
    void ClearPushback() { pushback_ = -1; }
    // A signed decimal number from the stream: blanks, an optional sign, digits (none: 0);
    // the character after it is pushed back. Saturates at the 32-bit limits.
    int32_t GetIntValue();
    // Prints the current line as "[%s]\n" (a trace unless another kind is given).
    void dumpLine(MsgKind kind = MsgKind::Trace);

    // The current line (InputBuffer) and the read position (InputBufferPosition).
    const std::string& line() const { return line_; }
    size_t position() const { return pos_; }
    // The rest of the line from the read position, up to a zero byte (as a C string).
    std::string restOfLine() const;
    // The line up to its first zero byte.
    std::string_view lineText() const;

    // Name of the file being read (an include file's own name while inside it).
    const std::string& inputName() const;
    // True when a read error cut the input short.
    bool readFailed() const { return readFailed_; }

    bool currentPosition(SourcePosition& pos) const override;

  private:
    bool ReadALine();
    bool restoreFile();
    void swapFile(std::string_view text);
    void handleIncludeLine(size_t afterKeyword);
    bool sameAsOpenFile(const std::string& path) const;

    const Settings& settings_;
    Console& console_;
    std::vector<std::unique_ptr<LineSource>> files_; // back() is the file being read
    std::string mainName_;
    std::string line_;
    size_t pos_ = 0;
    bool atEof_ = false;
    int pushback_ = -1;
    bool readFailed_ = false;
};

} // namespace plinkfold
