/*
 * Formats, splits, trims and escapes text. SplitLines and TrimBlanks return views into the
 * caller's text, which must outlive them, while the formatting and escaping functions build new
 * strings. Printable is PrintableIn with nothing around the text.
 */
#include "base/text.h"

#include <cstdarg>
#include <cstdio>

namespace plinkfold {

std::string Strprintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list copy;
    // The first vsnprintf uses up ap, so a second pass over the arguments needs its own copy.
    va_copy(copy, ap);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    std::string out;
    if (n < 0) {
        va_end(copy);
        return out;
    }
    // vsnprintf returns the length without the closing NUL: 255 characters fit in the buffer, 256
    // take the second pass.
    if (static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else {
        // One byte more for the NUL that vsnprintf writes; the resize after the call drops it
        // again.
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, copy);
        out.resize(static_cast<size_t>(n));
    }
    va_end(copy);
    return out;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view l = text.substr(start, end - start);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        lines.push_back(l);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsSpaceOrTab(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpaceOrTab(s.back()))
        s.remove_suffix(1);
    return s;
}

namespace {

bool PrintableByte(char c) {
    // Where char is signed, bytes above 127 would be negative, so the range is tested on the
    // unsigned value.
    const auto u = static_cast<unsigned char>(c);
    return u >= 32 && u < 127;
}

void AppendPrintable(std::string& out, std::string_view s) {
    for (char c : s) {
        if (PrintableByte(c)) {
            out += c;
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(c));
            out += buf;
        }
    }
}

} // namespace

std::string Printable(std::string_view s) {
    return PrintableIn({}, s);
}

std::string PrintableIn(std::string_view before, std::string_view s, std::string_view after) {
    size_t size = before.size() + after.size();
    for (char c : s)
        size += PrintableByte(c) ? 1 : 4;
    std::string out;
    out.reserve(size);
    out += before;
    AppendPrintable(out, s);
    out += after;
    return out;
}

} // namespace plinkfold
