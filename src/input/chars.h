// Character classes shared by every parser. Characters are signed 8-bit values widened to
// int: bytes 0x80 to 0xFF are -128 to -1.
#pragma once

#include <cstdint>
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

// Decimal accumulation that saturates: the magnitude stops growing past 2^31, so a signed
// result can be clamped to the 32-bit range afterwards.
class DecimalAccumulator {
  public:
    void AddDigit(int digit) {
        if (magnitude_ <= kCap) magnitude_ = magnitude_ * 10 + digit;
        if (magnitude_ > kCap) magnitude_ = kCap + 1;
    }
    int32_t Value(bool negative) const {
        int64_t v = negative ? -magnitude_ : magnitude_;
        if (v > INT32_MAX) return INT32_MAX;
        if (v < INT32_MIN) return INT32_MIN;
        return static_cast<int32_t>(v);
    }

  private:
    static constexpr int64_t kCap = int64_t{1} << 31;
    int64_t magnitude_ = 0;
};

} // namespace plinkfold
