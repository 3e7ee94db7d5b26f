// Character classes shared by every parser. The source reader's characters are signed 8-bit
// values widened to int (bytes 0x80 to 0xFF are -128 to -1); the readers of assembler and C
// text take plain chars.
#pragma once

#include <string_view>

namespace plinkfold {

inline int SignedChar(char c) {
    return static_cast<int>(static_cast<signed char>(c));
}

// Blank: any character from 1 to 32, and every negative value (-1 included).
inline int IsWs(int c) {
    return c != 0 && c <= 32 ? 1 : 0;
}

inline int IsDigit(int c) {
    return c >= '0' && c <= '9' ? c : 0;
}

inline int IsNameChar(int c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
        return c;
    return 0;
}

// Number of leading characters whose signed value is 32 or less, stopping at a zero byte.
inline int SkipWs(std::string_view s) {
    int n = 0;
    for (char c : s) {
        if (c == '\0' || SignedChar(c) > 32) break;
        ++n;
    }
    return n;
}

inline char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// The plain-char classes: a decimal or hexadecimal digit and its value, and the blanks
// (a space or a tab) of the assembler and C files the image reads.
constexpr bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool IsHexDigit(char c) {
    return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// The value of a hexadecimal digit (IsHexDigit holds).
constexpr int HexDigitValue(char c) {
    if (IsDecimalDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}
constexpr bool IsSpaceOrTab(char c) {
    return c == ' ' || c == '\t';
}

} // namespace plinkfold
