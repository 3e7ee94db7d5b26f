#include "output/writer.h"

#include <algorithm>

#include "format/layout.h"

namespace plinkfold {

std::string secondOutputName(const std::string& outputName) {
    return outputName.substr(0, outputName.size() - 4) + "2.asm";
}

bool OutputWriter::openFile(const std::string& name) {
    currentName_ = name;
    lines_ = 0;
    switch (sink_.open(name)) {
    case OpenResult::Opened:
        open_ = true;
        return true;
    case OpenResult::WouldOverwriteInput:
        report_.runErrorf("Error: Output [%s] would overwrite the input\n", name.c_str());
        return false;
    case OpenResult::Failed:
        break;
    }
    report_.runErrorf("Error Opening Output [%s]\n", name.c_str());
    report_.note(sink_.reason());
    return false;
}

bool OutputWriter::open(const std::string& outputName) {
    outputName_ = outputName;
    outputName2_.reset();
    outBytes_ = 0;
    return openFile(outputName);
}

void OutputWriter::close() {
    if (!open_) return;
    open_ = false;
    if (!sink_.close()) writeFailed();
}

void OutputWriter::writeFailed() {
    open_ = false;
    report_.runErrorf("Error Writing [%s]\n", currentName_.c_str());
    report_.note(sink_.reason());
    throw StopCompile{StopCompile::Reason::FileFailed};
}

void OutputWriter::write(std::string_view text) {
    if (!open_) return;
    if (!sink_.write(text)) writeFailed();
    if (originSource_ != nullptr)
        lines_ += static_cast<long>(std::count(text.begin(), text.end(), '\n'));
}

std::string OutputWriter::prefixed(std::string_view label) const {
    std::string out;
    if (prefix_) {
        out = *prefix_;
        out += '_';
    }
    out += label;
    return out;
}

void OutputWriter::OutputLabel(std::string_view label) {
    write(prefixed(label) + ":");
}

void OutputWriter::OutputLabelCR(std::string_view label) {
    write(prefixed(label) + ":\n");
}

void OutputWriter::OutputByteCode(int value) {
    dataLine(strprintf("\t\t.db\t\t$%.2x\n", static_cast<unsigned>(value) & 0xFFu));
}

void OutputWriter::OutputReference(std::string_view label) {
    std::string name = prefixed(label);
    dataLine("\t\t.db\t\tLOW(" + name + ")\n");
    dataLine("\t\t.db\t\tHIGH(" + name + ")\n");
}

void OutputWriter::dataLine(std::string_view line, int32_t bytes) {
    CountByte(bytes);
    if (originSource_ != nullptr && open_) {
        auto& lines = origins_[currentName_];
        lines.resize(static_cast<size_t>(lines_) + 1);
        lines.back() = originSource_->sourcePosition();
    }
    write(line);
}

// Before a line of `bytes` is written: a line that would pass the page goes into the next.
void OutputWriter::CountByte(int32_t bytes) {
    if (outBytes_ + bytes > static_cast<int32_t>(format::kPageSize)) split();
    outBytes_ += bytes;
}

void OutputWriter::split() {
    if (outputName2_) {
        report_.runError("Output Exceeds 16K Limit! Aborting!");
        throw StopCompile{StopCompile::Reason::OutputLimit};
    }
    report_.info("Page Overflow: Breaking File!");
    std::string second = secondOutputName(outputName_);
    outputName2_ = second;
    report_.infof("New File: [%s]\n", second.c_str());
    close();
    if (!openFile(second)) throw StopCompile{StopCompile::Reason::FileFailed};
    outBytes_ = 0; // then the line that did not fit is counted into the second file
}

} // namespace plinkfold
