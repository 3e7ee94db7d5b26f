/*
 * Turns image statements into assembler text and finds the source place of each. RenderItem()
 * appends one statement to the caller's string without clearing it, so the writer can render line
 * by line while Render() joins a whole file's list in order. Both go through the same code, so a
 * statement is spelled alike either way.
 */
#include "output/song_image.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace plinkfold {

// `source` counts from 1, so source 1 is sources[0]; 0 or an index past the list gives no
// position.
std::optional<SourcePosition> ImageFile::PositionOf(const ImageItem& item) const {
    if (item.source == 0 || item.source > sources.size()) return std::nullopt;
    return SourcePosition{sources[item.source - 1], item.line, item.column};
}

void StatementSink::DataBytes(const ImageFile& file, std::span<const int> values, ByteStyle style,
                              uint32_t source, uint32_t line, uint32_t column) {
    // One item serves all the values and only its number changes, so a sink that keeps statements
    // must copy each one.
    ImageItem item;
    item.kind = ImageItem::Kind::Byte;
    item.byteStyle = style;
    item.source = source;
    item.line = line;
    item.column = column;
    for (const int value : values) {
        // The mask also brings negative values into range: -1 becomes 255.
        item.number = value & 0xFF;
        Statement(file, item);
    }
}

namespace {

// Appends `value` in hex digits (lower or upper case), at least `digits` of them.
void AppendHex(uint64_t value, int digits, bool upper, std::string& out) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Sixteen digits hold any 64-bit value; `digits` must not exceed that either.
    char buf[16];
    int n = 0;
    // Digits are collected lowest first, then copied out backwards: 0x2A with four digits is
    // stored as a, 2, 0, 0 and appended as 002a. Testing at the end gives zero its one digit.
    do {
        buf[n++] = set[value & 0xFu];
        value >>= 4;
    } while (value != 0);
    while (n < digits)
        buf[n++] = '0';
    while (n > 0)
        out += buf[--n];
}

void RenderByte(const ImageItem& item, std::string& out) {
    const auto value = static_cast<unsigned>(item.number) & 0xFFu;
    switch (item.byteStyle) {
    case ByteStyle::Code:
        out += "\t\t.db\t\t$";
        break;
    case ByteStyle::Table:
    case ByteStyle::TableUpper:
        out += "\t.db\t$";
        break;
    case ByteStyle::Sample:
        out += "\t.db\t\t$";
        break;
    }
    AppendHex(value, 2, item.byteStyle == ByteStyle::TableUpper, out);
    out += '\n';
}

void RenderEquate(const ImageItem& item, std::string& out) {
    const bool wide =
        item.equateStyle == EquateStyle::WideHex || item.equateStyle == EquateStyle::WideDecimal;
    const bool hex =
        item.equateStyle == EquateStyle::Hex || item.equateStyle == EquateStyle::WideHex;
    out += item.name;
    out += wide ? ":\t\t\t=\t\t" : ":\t\t=\t\t";
    // A symbol takes precedence over the number, whatever the style.
    if (!item.text.empty()) {
        out += item.text;
    } else if (hex) {
        // The number's low 32 bits, as an unsigned int prints.
        out += '$';
        // Four digits is a minimum, not a limit: 10 gives $000a, -1 gives $ffffffff.
        AppendHex(static_cast<unsigned>(item.number), 4, false, out);
    } else {
        // The longest int64_t takes 20 characters with its sign, so the conversion always fits.
        char buf[24];
        const auto end = std::to_chars(buf, buf + sizeof buf, item.number).ptr;
        out.append(buf, end);
    }
    out += '\n';
}

// Appends the three parts of a data line that names a symbol.
void RenderSymbolLine(std::string_view head, const std::string& name, std::string_view tail,
                      std::string& out) {
    out += head;
    out += name;
    out += tail;
}

} // namespace

void RenderItem(const ImageItem& item, std::string& out) {
    using Kind = ImageItem::Kind;
    switch (item.kind) {
    case Kind::Label:
        out += item.name;
        out += item.lineEnd ? ":\n" : ":";
        return;
    case Kind::Byte:
        RenderByte(item, out);
        return;
    case Kind::Low:
        RenderSymbolLine("\t\t.db\t\tLOW(", item.name, ")\n", out);
        return;
    case Kind::High:
        RenderSymbolLine("\t\t.db\t\tHIGH(", item.name, ")\n", out);
        return;
    case Kind::Word:
        RenderSymbolLine("\t\t.dw\t\t", item.name, "\n", out);
        return;
    case Kind::Equate:
        RenderEquate(item, out);
        return;
    case Kind::Comment:
        // No line end is added: the text must bring its own.
        out += item.text;
        return;
    }
}

std::string Render(const ImageFile& file) {
    std::string out;
    for (const ImageItem& item : file.items)
        RenderItem(item, out);
    return out;
}

} // namespace plinkfold
