// The current source line, the character stream with one character of pushback, and the
// stack of include files being read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/chars.h"
#include "base/diagnostic.h"
#include "input/file_system.h"

namespace plinkfold {

class SourceReader : public PositionSource {
  public:
    static constexpr int kMaxSuspended = 15;
    // The head of a line's rest that RestOfLine() gives (the -v trace prints it at every
    // command): a trace grows with a line's length, not with its square.
    static constexpr size_t kRestShown = 1024;

    // Reads through `fs`; the reader's own messages (includes, read errors) go to `report`.
    SourceReader(FileSystem& fs, Reporter& report) : fs_(fs), report_(report) {}

    // Bounds of a line and of each file, in bytes: a longer line is reported and skipped, a
    // longer file is reported and ends the input (readFailed()).
    void SetBounds(size_t maxLine, uint64_t maxFile) {
        maxLine_ = maxLine;
        maxFile_ = maxFile;
    }
    // Bounds of the whole input of one compile, whatever its include tree: the bytes read
    // from all its files together and the include files opened; past either the input is
    // reported and ends (readFailed()).
    void SetWorkBounds(uint64_t maxBytes, int maxIncludes) {
        maxWork_ = maxBytes;
        maxIncludes_ = maxIncludes;
    }

    // Opens the main source; false when it is not a regular file that can be read, with the
    // system's reason in openError().
    bool Open(const std::string& name);
    const std::string& OpenError() const { return openError_; }
    void Close();

    void ReadNextLine();
    int AtEOF() const { return atEof_ ? 1 : 0; }
    int BufferEmpty() const { return pos_ >= line_.size() ? 1 : 0; }
    int NextInputChar() {
        if (pushback_ != -1) {
            int c = pushback_;
            pushback_ = -1;
            return c;
        }
        if (atEof_) return -1;
        if (BufferEmpty()) return 0;
        char c = line_[pos_];
        if (c == ';') return 0; // a comment ends the data of the line
        ++pos_;
        return SignedChar(c);
    }
    void ReplaceInputChar(int c) {
        if (pushback_ == -1 && c != 0) pushback_ = c;
    }
    void ClearPushback() { pushback_ = -1; }
    // A signed decimal number from the stream: blanks, an optional sign, digits (none: 0);
    // the character after it is pushed back. Saturates at the 32-bit limits.
    int32_t GetIntValue();
    // True when the stream's next characters are a number as GetIntValue reads it: blanks,
    // an optional sign, then a digit. Reads nothing.
    bool NumberFollows() const;
    // The character before the one just read is blank, or there is none on the line.
    bool AfterBlank() const;
    // A character that a parser ignores and the ones after it of the same kind (letters,
    // digits, or other marks) that it would ignore too (`alsoIgnored`): a run that one
    // message reports. The character that ends the run is pushed back.
    template <class Ignored> std::string TakeRun(int first, Ignored alsoIgnored) {
        std::string run(1, static_cast<char>(first));
        int c = NextInputChar();
        while (c > 32 && KindOf(c) == KindOf(first) && alsoIgnored(c)) {
            run += static_cast<char>(c);
            c = NextInputChar();
        }
        ReplaceInputChar(c);
        return run;
    }
    // A run as a message shows it: cut after its first 32 characters.
    static std::string ShownRun(const std::string& run);

    // The current line as the trace and the section start messages echo it: "[%s]".
    std::string DumpLine() const;

    // The current line (InputBuffer) and the read position (InputBufferPosition).
    const std::string& Line() const { return line_; }
    size_t Position() const { return pos_; }
    // The rest of the line from the read position, up to a zero byte: its first kRestShown
    // bytes, then "..." when there is more.
    std::string RestOfLine() const;
    // The line up to its first zero byte.
    std::string_view LineText() const { return std::string_view(line_).substr(0, textSize_); }

    // Name of the file being read (an include file's own name while inside it).
    const std::string& InputName() const;
    // True when a read error cut the input short.
    bool ReadFailed() const { return readFailed_; }
    // True when an included file could not be opened: the song would lack what it holds.
    bool IncludeFailed() const { return includeFailed_; }
    // Every file opened so far: the main source, then each include as it was entered.
    const std::vector<std::string>& FilesRead() const { return filesRead_; }

    // The character being read: the file, line and column where the parser stands. A place's
    // serial is its file's place in FilesRead() (from 1).
    std::optional<SourcePosition> CurrentPosition() const override;
    SourcePlace CurrentPlace() const override;

  private:
    static int KindOf(int c) { return IsDigit(c) ? 1 : (IsNameChar(c) && c != '_') ? 2 : 3; }
    bool ReadALine();
    // After line_ changed: the end of its text.
    void LineChanged() { textSize_ = std::min(line_.find('\0'), line_.size()); }
    bool RestoreFile();
    void SwapFile(std::string_view text);
    void HandleIncludeLine(size_t afterKeyword);
    void WarnUnknownKeyword(std::string_view text);
    void WarnLineEnds(std::string_view text);
    void WarnNonAscii(std::string_view text, const char* what);
    // The current line at a column (1-based), for a warning.
    std::optional<SourcePosition> At(size_t column) const;
    bool IsOpen(const std::string& identity) const;
    // True (reported, the input stopped) when the files read together pass the work bound.
    bool PassedWork();

    FileSystem& fs_;
    Reporter& report_;
    std::vector<std::unique_ptr<LineSource>> files_; // back() is the file being read
    std::vector<uint32_t> serials_;                  // each one's place in filesRead_
    std::string mainName_;
    std::string line_;
    size_t textSize_ = 0; // the bytes of line_ before its first zero byte
    size_t pos_ = 0;
    bool atEof_ = false;
    int pushback_ = -1;
    bool readFailed_ = false;
    bool includeFailed_ = false;
    bool stopped_ = false; // a file passed its size bound, or the run its error limit
    std::string openError_;
    size_t maxLine_ = SIZE_MAX;
    uint64_t maxFile_ = UINT64_MAX;
    uint64_t maxWork_ = UINT64_MAX;
    int maxIncludes_ = INT32_MAX;
    uint64_t closedBytes_ = 0; // bytes read from the include files already closed
    int includes_ = 0;         // include files opened (or tried)
    std::vector<std::string> filesRead_;
    std::vector<std::string> lineEndsWarned_; // files warned about their line ends
};

} // namespace plinkfold
