// Text helpers shared by every layer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plinkfold {

// printf-style formatting into a std::string; embedded NUL bytes (from "%c" of 0) are kept.
std::string Strprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Splits text into lines at LF; a CR before the LF is dropped. A last line without a line
// end is a line; nothing follows a final LF.
std::vector<std::string_view> SplitLines(std::string_view text);

// A space or a tab, and the text without those at either end (the blanks of the assembler
// and C files the image reads).
constexpr bool IsSpaceOrTab(char c) {
    return c == ' ' || c == '\t';
}
std::string_view TrimBlanks(std::string_view s);

// A whole number written as 1 to `maxDigits` decimal digits and nothing else (no sign, no
// blanks), or nullopt. `maxDigits` is at most 18.
std::optional<long long> DigitsNumber(std::string_view s, size_t maxDigits);

// The text with every byte outside printable ASCII shown as \xNN, for messages.
std::string Printable(std::string_view s);

} // namespace plinkfold
