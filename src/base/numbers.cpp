#include "base/numbers.h"

#include <cerrno>
#include <cstdlib>

#include "base/chars.h"

namespace plinkfold {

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
    if (s.empty() || s.size() > maxDigits) return std::nullopt;
    long long v = 0;
    for (char c : s) {
        if (!IsDecimalDigit(c)) return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

std::optional<int64_t> AsmNumber(std::string_view s) {
    constexpr int64_t kMaxNumber = 0xFFFFFFFF;
    if (s.empty()) return std::nullopt;
    int64_t v = 0;
    if (s[0] == '$') {
        s.remove_prefix(1);
        if (s.empty()) return std::nullopt;
        for (char c : s) {
            if (!IsHexDigit(c)) return std::nullopt;
            v = v * 16 + HexDigitValue(c);
            if (v > kMaxNumber) return std::nullopt;
        }
        return v;
    }
    for (char c : s) {
        if (!IsDecimalDigit(c)) return std::nullopt;
        v = v * 10 + (c - '0');
        if (v > kMaxNumber) return std::nullopt;
    }
    return v;
}

std::optional<int64_t> InitNumber(std::string_view s) {
    const bool hex = !s.empty() && s[0] == '$';
    if (hex) s.remove_prefix(1);
    if (s.empty() || s.size() > 8) return std::nullopt;
    int64_t v = 0;
    for (char c : s) {
        if (hex ? !IsHexDigit(c) : !IsDecimalDigit(c)) return std::nullopt;
        v = v * (hex ? 16 : 10) + HexDigitValue(c);
    }
    return v;
}

std::optional<long> WholeNumberIn(const std::string& text, long lo, long hi) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return std::nullopt;
    return v;
}

std::optional<double> PositiveNumberUpTo(const std::string& text, double hi) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !(v > 0) || v > hi) return std::nullopt;
    return v;
}

} // namespace plinkfold
