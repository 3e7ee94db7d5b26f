// The number readers of every layer, in one place. Where two readers differ (the assembler
// file's numbers reach 32 bits, the init file's hold 8 digits at most), each is a function of
// its own name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plinkfold {

// Decimal accumulation that saturates: the magnitude stops growing past 2^31, so a signed
// result can be clamped to the 32-bit range afterwards. The source's numbers are read so.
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

// The decimal value of a compiler option (-bN): leading blanks and a sign accepted, stops at
// the first non-digit, no digits give 0; saturates at the 32-bit limits.
int32_t OptionNumber(std::string_view s);

// A whole number written as 1 to `maxDigits` decimal digits and nothing else (no sign, no
// blanks), or nullopt. `maxDigits` is at most 18.
std::optional<long long> DigitsNumber(std::string_view s, size_t maxDigits);

// A number of an assembler file: $ and hexadecimal digits, or decimal digits, nothing else,
// at most $FFFFFFFF (so up to 10 decimal digits); nullopt otherwise.
std::optional<int64_t> AsmNumber(std::string_view s);

// A number of the init file: $ and hexadecimal digits, or decimal digits, nothing else, at
// most 8 digits; nullopt otherwise.
std::optional<int64_t> InitNumber(std::string_view s);

// A player option's whole number within [lo, hi], in the C library's reading (leading blanks
// and a sign accepted, nothing after the digits), or nullopt.
std::optional<long> WholeNumberIn(const std::string& text, long lo, long hi);

// A player option's number above 0 and at most `hi` (a decimal fraction or exponent
// accepted), or nullopt.
std::optional<double> PositiveNumberUpTo(const std::string& text, double hi);

} // namespace plinkfold
