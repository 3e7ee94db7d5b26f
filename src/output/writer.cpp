#include "output/writer.h"

#include <algorithm>

#include "format/layout.h"

namespace plinkfold {

std::string SecondOutputName(const std::string& outputName) {
    return outputName.substr(0, outputName.size() - 4) + "2.asm";
}

bool OutputWriter::OpenFile(const std::string& name) {
    currentName_ = name;
    lines_ = 0;
    switch (sink_.Open(name)) {
    case OpenResult::Opened:
        open_ = true;
        return true;
    case OpenResult::WouldOverwriteInput:
        report_.RunErrorf("Error: Output [%s] would overwrite the input\n", name.c_str());
        return false;
    case OpenResult::Failed:
        break;
    }
    report_.RunErrorf("Error Opening Output [%s]\n", name.c_str());
    report_.Note(sink_.Reason());
    return false;
}

bool OutputWriter::Open(const std::string& outputName) {
    outputName_ = outputName;
    outputName2_.reset();
    outBytes_ = 0;
    return OpenFile(outputName);
}

void OutputWriter::Close() {
    if (!open_) return;
    open_ = false;
    if (!sink_.Close()) WriteFailed();
}

void OutputWriter::WriteFailed() {
    open_ = false;
    report_.RunErrorf("Error Writing [%s]\n", currentName_.c_str());
    report_.Note(sink_.Reason());
    throw StopCompile{StopCompile::Reason::FileFailed};
}

void OutputWriter::Write(std::string_view text) {
    if (!open_) return;
    if (!sink_.Write(text)) WriteFailed();
    if (originSource_ != nullptr)
        lines_ += static_cast<long>(std::count(text.begin(), text.end(), '\n'));
}

std::string OutputWriter::Prefixed(std::string_view label) const {
    std::string out;
    if (prefix_) {
        out = *prefix_;
        out += '_';
    }
    out += label;
    return out;
}

void OutputWriter::OutputLabel(std::string_view label) {
    Write(Prefixed(label) + ":");
}

void OutputWriter::OutputLabelCR(std::string_view label) {
    Write(Prefixed(label) + ":\n");
}

void OutputWriter::OutputByteCode(int value) {
    DataLine(Strprintf("\t\t.db\t\t$%.2x\n", static_cast<unsigned>(value) & 0xFFu));
}

void OutputWriter::OutputReference(std::string_view label) {
    std::string name = Prefixed(label);
    DataLine("\t\t.db\t\tLOW(" + name + ")\n");
    DataLine("\t\t.db\t\tHIGH(" + name + ")\n");
}

void OutputWriter::DataLine(std::string_view line, int32_t bytes) {
    CountByte(bytes);
    if (originSource_ != nullptr && open_) {
        auto& lines = origins_[currentName_];
        lines.resize(static_cast<size_t>(lines_) + 1);
        lines.back() = originSource_->CurrentPosition();
    }
    Write(line);
}

// Before a line of `bytes` is written: a line that would pass the page goes into the next.
void OutputWriter::CountByte(int32_t bytes) {
    if (outBytes_ + bytes > static_cast<int32_t>(format::kPageSize)) Split();
    outBytes_ += bytes;
}

void OutputWriter::Split() {
    if (outputName2_) {
        report_.RunError("Output Exceeds 16K Limit! Aborting!");
        throw StopCompile{StopCompile::Reason::OutputLimit};
    }
    report_.Info("Page Overflow: Breaking File!");
    std::string second = SecondOutputName(outputName_);
    outputName2_ = second;
    report_.Infof("New File: [%s]\n", second.c_str());
    Close();
    if (!OpenFile(second)) throw StopCompile{StopCompile::Reason::FileFailed};
    outBytes_ = 0; // then the line that did not fit is counted into the second file
}

} // namespace plinkfold
