// Text helpers shared by every layer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/chars.h"

namespace plinkfold {

// printf-style formatting into a std::string; embedded NUL bytes (from "%c" of 0) are kept.
std::string Strprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Splits text into lines at LF; a CR before the LF is dropped. A last line without a line
// end is a line; nothing follows a final LF.
std::vector<std::string_view> SplitLines(std::string_view text);

// The text without spaces and tabs at either end (the blanks of the assembler and C files the
// image reads).
std::string_view TrimBlanks(std::string_view s);

// The text with every byte outside printable ASCII shown as \xNN, for messages.
std::string Printable(std::string_view s);
// `before`, `s` as Printable() shows it, then `after`: one allocation of the exact size, for
// a message that may quote a line of any length.
std::string PrintableIn(std::string_view before, std::string_view s, std::string_view after = {});

} // namespace plinkfold
