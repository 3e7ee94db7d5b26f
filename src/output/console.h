// The one sink through which every message of the program goes.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace plinkfold {

// printf-style formatting into a std::string; embedded NUL bytes (from "%c" of 0) are kept.
std::string strprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

enum class MsgKind {
    Progress,  // banner, "Processing ...", section start lines
    Trace,     // -v output
    Error,     // error or warning about the character being read
    LineError, // error or warning about the current line as a whole
    RunError,  // error about a file or the run, not about a source position
};

// Where the reader stands, for diagnostics with positions.
struct SourcePosition {
    std::string file;
    long line = 0;
    long column = 0; // 1-based column of the character being read
};

class PositionSource {
  public:
    virtual ~PositionSource() = default;
    // False when no source line is being read.
    virtual bool currentPosition(SourcePosition& pos) const = 0;
};

class Console {
  public:
    // Writes to standard output.
    Console() = default;
    // Writes into the given string instead (for tests).
    explicit Console(std::string* capture) : capture_(capture) {}
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    ~Console();

    // A message line: a newline is added.
    void line(MsgKind kind, std::string_view text);
    // A message that carries its own line end (or none).
    void text(MsgKind kind, std::string_view text);

    void setPositions(const PositionSource* source, bool enabled) {
        positions_ = source;
        positionsEnabled_ = enabled;
    }
    void flush();

  private:
    void emit(MsgKind kind, std::string_view text, bool addNewline);
    void put(std::string_view s);

    std::string* capture_ = nullptr;
    const PositionSource* positions_ = nullptr;
    bool positionsEnabled_ = false;
    bool atLineStart_ = true;
};

} // namespace plinkfold
