#include "output/song_image.h"

#include "base/text.h"

namespace plinkfold {

uint32_t ImageItem::Size() const {
    switch (kind) {
    case Kind::Byte:
    case Kind::Low:
    case Kind::High:
        return 1;
    case Kind::Word:
        return 2;
    case Kind::Label:
    case Kind::Equate:
    case Kind::Comment:
        break;
    }
    return 0;
}

namespace {

void RenderByte(const ImageItem& item, std::string& out) {
    const auto value = static_cast<unsigned>(item.number) & 0xFFu;
    switch (item.byteStyle) {
    case ByteStyle::Code:
        out += "\t\t.db\t\t";
        break;
    case ByteStyle::Table:
    case ByteStyle::TableUpper:
        out += "\t.db\t";
        break;
    case ByteStyle::Sample:
        out += "\t.db\t\t";
        break;
    }
    out += Strprintf(item.byteStyle == ByteStyle::TableUpper ? "$%.2X\n" : "$%.2x\n", value);
}

void RenderEquate(const ImageItem& item, std::string& out) {
    const bool wide =
        item.equateStyle == EquateStyle::WideHex || item.equateStyle == EquateStyle::WideDecimal;
    const bool hex =
        item.equateStyle == EquateStyle::Hex || item.equateStyle == EquateStyle::WideHex;
    out += item.name;
    out += wide ? ":\t\t\t=\t\t" : ":\t\t=\t\t";
    if (!item.text.empty())
        out += item.text;
    else if (hex)
        out += Strprintf("$%.4x", static_cast<unsigned>(item.number));
    else
        out += Strprintf("%lld", static_cast<long long>(item.number));
    out += '\n';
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
        out += "\t\t.db\t\tLOW(" + item.name + ")\n";
        return;
    case Kind::High:
        out += "\t\t.db\t\tHIGH(" + item.name + ")\n";
        return;
    case Kind::Word:
        out += "\t\t.dw\t\t" + item.name + "\n";
        return;
    case Kind::Equate:
        RenderEquate(item, out);
        return;
    case Kind::Comment:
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
