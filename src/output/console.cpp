/*
 * Formats messages and sends them to standard output or to a capture string. Both public message
 * calls meet in one routine, which puts a source position before a diagnostic if positions are
 * enabled. Whether the last write ended a line is remembered, so a message built from several
 * pieces gets its prefix only at the start.
 */
#include "output/console.h"

#include <cstdarg>
#include <cstdio>

namespace plinkfold {

std::string strprintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // The first formatting pass uses up ap, so a second pass needs its own copy.
    va_list copy;
    va_copy(copy, ap);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    std::string out;
    if (n < 0) {
        va_end(copy);
        return out;
    }
    // The length excludes the final NUL: 255 characters fit the buffer, while 256 need the second
    // pass.
    if (static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else {
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, copy);
        out.resize(static_cast<size_t>(n));
    }
    va_end(copy);
    return out;
}

Console::~Console() {
    flush();
}

void Console::line(MsgKind kind, std::string_view text) {
    emit(kind, text, true);
}

void Console::text(MsgKind kind, std::string_view text) {
    emit(kind, text, false);
}

void Console::emit(MsgKind kind, std::string_view text, bool addNewline) {
    bool diagnostic = kind == MsgKind::Error || kind == MsgKind::LineError;
    if (diagnostic && positionsEnabled_ && positions_ != nullptr && atLineStart_) {
        SourcePosition pos;
        if (positions_->currentPosition(pos)) {
            // A line error concerns the whole line, so it points to column 1.
            long col = kind == MsgKind::LineError ? 1 : pos.column;
            put(strprintf("%s:%ld:%ld: ", pos.file.c_str(), pos.line, col));
        }
    }
    put(text);
    if (addNewline) put("\n");
}

void Console::put(std::string_view s) {
    // Empty text leaves the line state unchanged, and back() needs a character.
    if (s.empty()) return;
    if (capture_ != nullptr) {
        capture_->append(s);
    } else {
        std::fwrite(s.data(), 1, s.size(), stdout);
    }
    atLineStart_ = s.back() == '\n';
}

void Console::flush() {
    if (capture_ == nullptr) std::fflush(stdout);
}

} // namespace plinkfold
