#include "output/writer.h"

#include <algorithm>
#include <limits>

namespace plinkfold {

namespace {

// The statements a file's list makes room for when it opens: a page of one-byte data lines
// and a label or comment for every fourth of them.
constexpr size_t kStatementsReserved = format::kPageSize + format::kPageSize / 4;

} // namespace

bool OutputWriter::OpenFile(const std::string& name, int32_t bank, uint32_t origin) {
    currentName_ = name;
    switch (sink_.Open(name)) {
    case OpenResult::Opened: {
        open_ = true;
        text_ = sink_.TakesText();
        ImageFile& file = image_.files.emplace_back();
        file.name = name;
        file.bank = bank;
        file.origin = origin;
        placeSerial_ = 0; // its list of sources starts empty
        // Room for a full page of data lines at once: a growing list would copy (and touch
        // the memory of) its statements again at each step.
        if (keepStatements_) file.items.reserve(kStatementsReserved);
        return true;
    }
    case OpenResult::WouldOverwriteInput:
        report_.RunError("Error: Output [%s] would overwrite the input", name.c_str());
        return false;
    case OpenResult::Failed:
        break;
    }
    report_.RunError("Error Opening Output [%s]", name.c_str());
    report_.Note(sink_.Reason());
    return false;
}

bool OutputWriter::Open(const std::string& outputName) {
    outputName_ = outputName;
    outputName2_.reset();
    outBytes_ = 0;
    image_.files.clear();
    return OpenFile(outputName, bank_, format::kFirstOrigin);
}

void OutputWriter::Close() {
    if (!open_) return;
    open_ = false;
    if (!sink_.Close()) WriteFailed();
}

void OutputWriter::WriteFailed() {
    open_ = false;
    report_.RunError("Error Writing [%s]", currentName_.c_str());
    report_.Note(sink_.Reason());
    throw StopCompile{StopCompile::Reason::FileFailed};
}

ImageItem& OutputWriter::Begin(ImageItem::Kind kind) {
    // A statement of data that would pass the page goes into the next file.
    if (const uint32_t size = ImageItem::SizeOf(kind); size > 0)
        CountByte(static_cast<int32_t>(size));
    if (open_ && keepStatements_) return Kept(kind);
    // Not kept: one statement, cleared for each, keeps the room its texts took.
    scratch_.kind = kind;
    scratch_.name.clear();
    scratch_.number = 0;
    scratch_.text.clear();
    scratch_.lineEnd = true;
    scratch_.byteStyle = ByteStyle::Code;
    scratch_.equateStyle = EquateStyle::Hex;
    scratch_.source = 0;
    return scratch_;
}

ImageItem& OutputWriter::Kept(ImageItem::Kind kind) {
    ImageItem& item = image_.files.back().items.emplace_back();
    item.kind = kind;
    return item;
}

void OutputWriter::End(ImageItem& item) {
    if (!open_) return;
    if (text_) {
        line_.clear();
        RenderItem(item, line_);
        if (!sink_.Write(line_)) WriteFailed();
    }
    ImageFile& file = image_.files.back();
    if ((keepStatements_ || statements_ != nullptr) && source_ != nullptr) {
        const ItemPlace place = Place(file);
        item.source = place.source;
        if (place.source != 0) {
            item.line = place.line;
            item.column = place.column;
        }
    }
    if (statements_ != nullptr) statements_->Statement(file, item);
    file.size += item.Size();
}

inline OutputWriter::ItemPlace OutputWriter::Place(ImageFile& file) {
    const SourcePlace place = source_->CurrentPlace();
    constexpr long kMost = std::numeric_limits<uint32_t>::max();
    if (place.file == nullptr || place.line > kMost || place.column > kMost) return {};
    // Statements come in runs from one source file: its name is looked up when the file
    // read changes.
    if (place.serial == 0 || place.serial != placeSerial_) SourceChanged(file, place);
    return {placeSource_, static_cast<uint32_t>(place.line), static_cast<uint32_t>(place.column)};
}

void OutputWriter::SourceChanged(ImageFile& file, const SourcePlace& place) {
    auto& names = file.sources;
    auto it = std::find(names.begin(), names.end(), *place.file);
    if (it == names.end()) it = names.insert(names.end(), *place.file);
    placeSerial_ = place.serial;
    placeSource_ = static_cast<uint32_t>(it - names.begin()) + 1;
}

void OutputWriter::SetPrefixed(std::string& out, std::string_view label) const {
    out.clear();
    if (prefix_) {
        out += *prefix_;
        out += '_';
    }
    out += label;
}

std::string OutputWriter::Prefixed(std::string_view label) const {
    std::string out;
    SetPrefixed(out, label);
    return out;
}

void OutputWriter::OutputLabel(std::string_view label) {
    ImageItem& item = Begin(ImageItem::Kind::Label);
    SetPrefixed(item.name, label);
    item.lineEnd = false;
    End(item);
}

void OutputWriter::OutputLabelCR(std::string_view label) {
    ImageItem& item = Begin(ImageItem::Kind::Label);
    SetPrefixed(item.name, label);
    End(item);
}

void OutputWriter::Comment(std::string_view text) {
    ImageItem& item = Begin(ImageItem::Kind::Comment);
    item.text = text;
    End(item);
}

void OutputWriter::Equate(std::string_view label, int64_t value, EquateStyle style) {
    ImageItem& item = Begin(ImageItem::Kind::Equate);
    SetPrefixed(item.name, label);
    item.number = value;
    item.equateStyle = style;
    End(item);
}

void OutputWriter::EquateSymbol(std::string_view label, std::string_view symbol) {
    ImageItem& item = Begin(ImageItem::Kind::Equate);
    SetPrefixed(item.name, label);
    SetPrefixed(item.text, symbol);
    End(item);
}

void OutputWriter::OutputByteCode(int value) {
    TableByte(value, ByteStyle::Code);
}

void OutputWriter::TableByte(int value, ByteStyle style) {
    if (TellsBytes()) {
        ToldBytes({&value, 1}, style);
        return;
    }
    StatedByte(value, style);
}

void OutputWriter::StatedByte(int value, ByteStyle style) {
    ImageItem& item = Begin(ImageItem::Kind::Byte);
    item.number = value & 0xFF;
    item.byteStyle = style;
    End(item);
}

void OutputWriter::OutputByteCodes(std::span<const int> values) {
    if (values.empty()) return;
    if (TellsBytes()) {
        ToldBytes(values, ByteStyle::Code);
        return;
    }
    for (const int value : values)
        StatedByte(value, ByteStyle::Code);
}

void OutputWriter::ToldBytes(std::span<const int> values, ByteStyle style) {
    const auto count = static_cast<int32_t>(values.size());
    // Bytes that would pass the page go one by one: the one that passes it opens the next
    // file.
    if (count > 1 && outBytes_ + count > static_cast<int32_t>(format::kPageSize)) {
        for (size_t i = 0; i < values.size(); ++i)
            ToldBytes(values.subspan(i, 1), style);
        return;
    }
    // What Begin() and End() do for each byte, without the statements. The parser stands
    // at one place for all of them.
    CountByte(count);
    if (!open_) return;
    ImageFile& file = image_.files.back();
    const ItemPlace place = source_ != nullptr ? Place(file) : ItemPlace{};
    statements_->DataBytes(file, values, style, place.source, place.line, place.column);
    file.size += static_cast<uint32_t>(count);
}

void OutputWriter::OutputReference(std::string_view label) {
    for (ImageItem::Kind kind : {ImageItem::Kind::Low, ImageItem::Kind::High}) {
        ImageItem& item = Begin(kind);
        SetPrefixed(item.name, label);
        End(item);
    }
}

void OutputWriter::Word(std::string_view label) {
    ImageItem& item = Begin(ImageItem::Kind::Word);
    SetPrefixed(item.name, label);
    End(item);
}

// Before a statement of `bytes`: one that would pass the page goes into the next file.
void OutputWriter::CountByte(int32_t bytes) {
    if (outBytes_ + bytes > static_cast<int32_t>(format::kPageSize)) Split();
    outBytes_ += bytes;
}

void OutputWriter::Split() {
    // A file past its error limit has failed: the rest of its line is read to no end, and
    // its output never reaches a page it could pass.
    if (report_.LimitPassed()) throw StopCompile{StopCompile::Reason::FileFailed};
    if (outputName2_) {
        report_.RunError("Output Exceeds 16K Limit! Aborting!");
        throw StopCompile{StopCompile::Reason::OutputLimit};
    }
    report_.Info("Page Overflow: Breaking File!");
    std::string second = format::SecondFileName(outputName_);
    outputName2_ = second;
    report_.Info("New File: [%s]", second.c_str());
    Close();
    if (!OpenFile(second, bank_ + 1, format::kSecondOrigin))
        throw StopCompile{StopCompile::Reason::FileFailed};
    outBytes_ = 0; // then the line that did not fit is counted into the second file
}

} // namespace plinkfold
