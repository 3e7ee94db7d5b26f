/*
 * Turns text into numbers under several contracts. The strict readers strip a leading $ where they
 * accept one and share DigitsValue, which refuses anything but digits; the looser ones stop at the
 * first non-digit or leave the syntax to the C library. Refusal is nullopt, except in
 * OptionNumber, which always yields a clamped number.
 */
#include "base/numbers.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "base/chars.h"

namespace plinkfold {

namespace {

// The value of `digits` in base 10 or 16 (`hex`), nothing else: nullopt for no digits, any
// other character, or a value past `max`.
std::optional<int64_t> DigitsValue(std::string_view digits, bool hex, int64_t max) {
    if (digits.empty()) return std::nullopt;
    int64_t v = 0;
    for (char c : digits) {
        if (hex ? !IsHexDigit(c) : !IsDecimalDigit(c)) return std::nullopt;
        v = v * (hex ? 16 : 10) + HexDigitValue(c);
        // Tested after each digit: under AsmNumber's cap v is at most 0xFFFFFFFF before the next
        // step, so v * 16 + 15 cannot overflow. A cap of the int64_t maximum leaves no such room,
        // so those callers limit the digit count first.
        if (v > max) return std::nullopt;
    }
    return v;
}

} // namespace

int32_t OptionNumber(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    DecimalAccumulator acc;
    while (i < s.size() && IsDigit(SignedChar(s[i])))
        acc.AddDigit(s[i++] - '0');
    return acc.Value(negative);
}

std::optional<long long> DigitsNumber(std::string_view s, size_t maxDigits) {
    if (s.size() > maxDigits) return std::nullopt;
    return DigitsValue(s, false, std::numeric_limits<int64_t>::max()); // 18 digits fit
}

std::optional<int64_t> AsmNumber(std::string_view s) {
    const bool hex = !s.empty() && s[0] == '$';
    if (hex) s.remove_prefix(1);
    return DigitsValue(s, hex, 0xFFFFFFFF);
}

std::optional<int64_t> InitNumber(std::string_view s) {
    const bool hex = !s.empty() && s[0] == '$';
    if (hex) s.remove_prefix(1);
    if (s.size() > 8) return std::nullopt;
    return DigitsValue(s, hex, std::numeric_limits<int64_t>::max()); // 8 digits fit
}

std::optional<long> WholeNumberIn(const std::string& text, long lo, long hi) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    // strtol signals an out-of-range value through errno and does not clear it on success.
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return std::nullopt;
    return v;
}

std::optional<double> PositiveNumberUpTo(const std::string& text, double hi) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // The form !(v > 0) also refuses NaN, which strtod can return for "nan".
    if (*end != '\0' || !(v > 0) || v > hi) return std::nullopt;
    return v;
}

} // namespace plinkfold
