/*
 * Splits a byte stream into Language Server Protocol messages, and converts the protocol's file
 * URIs and UTF-16 columns to paths and byte columns and back. MessageReader::Next returns one body
 * at a time, and after refusing an oversized one it drops that body on the next call, so reading
 * resumes at the following header. LineTable records where lines start once, and both column
 * conversions step through a line with the same Sequence function, so they agree on character
 * widths.
 */
#include "lsp/protocol.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

namespace plinkfold::lsp {

namespace {

constexpr size_t kMaxHeaderLine = 4096;
constexpr int kMaxHeaders = 32;

// The length of the UTF-8 sequence a byte starts, and the UTF-16 units it takes; a byte that
// starts none counts as one unit, as a decoder replaces it.
std::pair<size_t, long> Sequence(std::string_view s, size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The leading bits give the length: 0xC3 shifted right by 5 is 6, so it starts two bytes.
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the text, or lacking a continuation byte below, falls back
    // to one byte, so callers always advance and never pass the end.
    if (i + n > s.size()) n = 1;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) n = 1;
    // Four-byte sequences lie above U+FFFF and need a surrogate pair in UTF-16.
    return {n, n == 4 ? 2 : 1};
}

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

MessageReader::Result MessageReader::Next() {
    if (skip_ > 0) {
        // The body refused by the last call is still in the stream and would otherwise be read as
        // header lines.
        in_.ignore(static_cast<std::streamsize>(skip_));
        skip_ = 0;
        if (!in_) return {Status::End, {}};
    }
    size_t length = 0;
    bool haveLength = false;
    bool any = false;
    for (int headers = 0;; ++headers) {
        std::string line;
        char c = 0;
        // An overlong line is read to its end, but only its first kMaxHeaderLine characters are
        // kept.
        while (in_.get(c) && c != '\n')
            if (line.size() < kMaxHeaderLine) line += c;
        if (!in_ && line.empty()) return {Status::End, {}};
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) {
            // A blank line ends the headers only once a header line has been seen.
            if (any) break;
            if (!in_) return {Status::End, {}};
            continue; // blank lines between messages
        }
        any = true;
        if (headers >= kMaxHeaders) return {Status::Bad, "too many header lines"};
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        if (name != "content-length") continue;
        std::string_view value(line);
        value.remove_prefix(colon + 1);
        while (!value.empty() && value.front() == ' ')
            value.remove_prefix(1);
        size_t n = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        // A number too large for size_t fails here and counts as no length. If the header is
        // repeated, the last one decides.
        haveLength = ec == std::errc() && end != value.data();
        length = haveLength ? n : 0;
        if (!in_) return {Status::End, {}};
    }
    if (!haveLength) return {Status::Bad, "a message without a Content-Length"};
    // Tested before the body is allocated, so a huge length costs no memory.
    if (length > kMaxMessageBytes) {
        skip_ = length;
        return {Status::Bad,
                "a message longer than " + std::to_string(kMaxMessageBytes) + " bytes: skipped"};
    }
    std::string body(length, '\0');
    in_.read(body.data(), static_cast<std::streamsize>(length));
    // A body cut short by the end of input is dropped, not passed on in part.
    if (static_cast<size_t>(in_.gcount()) != length) return {Status::End, {}};
    return {Status::Message, std::move(body)};
}

std::string Frame(std::string_view body) {
    // The length counts bytes, not characters, and leaves out the header itself.
    std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    out += body;
    return out;
}

std::optional<std::string> PathOfUri(std::string_view uri) {
    constexpr std::string_view kScheme = "file://";
    if (uri.size() < kScheme.size() ||
        !std::equal(kScheme.begin(), kScheme.end(), uri.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        }))
        return std::nullopt;
    uri.remove_prefix(kScheme.size());
    // file://host/path: only the local host
    const size_t slash = uri.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = uri.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    uri.remove_prefix(slash);
    std::string path;
    for (size_t i = 0; i < uri.size(); ++i) {
        // "%20" becomes 2 * 16 + 0 = 32, a space; a percent sign without two hex digits after it
        // is kept as it stands.
        if (uri[i] == '%' && i + 2 < uri.size() + 0 && Hex(uri[i + 1]) >= 0 &&
            Hex(uri[i + 2]) >= 0) {
            path += static_cast<char>(Hex(uri[i + 1]) * 16 + Hex(uri[i + 2]));
            i += 2;
        } else if (uri[i] == '?' || uri[i] == '#') {
            // A query or fragment is cut off, while an encoded "%23" stays in the path as "#".
            break;
        } else {
            path += uri[i];
        }
    }
    if (path.find('\0') != std::string::npos) return std::nullopt;
    return path;
}

// The path must be absolute: its leading slash leaves the host empty, whereas "a/b" would be read
// back with "a" as host.
std::string UriOfPath(std::string_view path) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (char c : path) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else {
            // Encoding goes byte by byte, so a two-byte UTF-8 character becomes two escapes, such
            // as "%C3%A9".
            out += '%';
            out += kDigits[u >> 4];
            out += kDigits[u & 15];
        }
    }
    return out;
}

LineTable::LineTable(std::string_view text) : text_(text) {
    starts_.push_back(0);
    // Text that ends in a newline has one more, empty line: "a\nb\n" gives starts 0, 2 and 4.
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') starts_.push_back(i + 1);
}

std::string_view LineTable::Line(long line) const {
    // An unknown line reads as empty, so ByteColumn gives 0 for it.
    if (line < 0 || line >= Lines()) return {};
    const size_t start = starts_[static_cast<size_t>(line)];
    size_t end = line + 1 < Lines() ? starts_[static_cast<size_t>(line) + 1] - 1 : text_.size();
    if (end > start && text_[end - 1] == '\r') --end;
    return text_.substr(start, end - start);
}

long LineTable::ByteColumn(long line, long character) const {
    const std::string_view s = Line(line);
    size_t i = 0;
    long units = 0;
    // A column past the end stops at the line's length, and one inside a surrogate pair moves to
    // the byte after that character.
    while (i < s.size() && units < character) {
        auto [bytes, u] = Sequence(s, i);
        i += bytes;
        units += u;
    }
    return static_cast<long>(i);
}

long LineTable::Character(long line, long byteColumn) const {
    const std::string_view s = Line(line);
    size_t i = 0;
    long units = 0;
    while (i < s.size() && static_cast<long>(i) < byteColumn) {
        auto [bytes, u] = Sequence(s, i);
        i += bytes;
        units += u;
    }
    // Bytes past the end of the line count one unit each, so byte column 5 in "abc" gives 5, where
    // ByteColumn would stop at 3.
    if (static_cast<long>(i) < byteColumn) units += byteColumn - static_cast<long>(i);
    return units;
}

} // namespace plinkfold::lsp
