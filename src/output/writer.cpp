#include "output/writer.h"

#include <sys/stat.h>

#include "driver/settings.h"

namespace plinkfold {

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string secondOutputName(const std::string& outputName) {
    return outputName.substr(0, outputName.size() - 4) + "2.asm";
}

OutputWriter::OutputWriter(const Settings& settings, Console& console)
    : settings_(settings), console_(console) {}

bool OutputWriter::open(const std::string& outputName) {
    outputName_ = outputName;
    outputName2_.reset();
    file_.reset(std::fopen(outputName.c_str(), "w"));
    currentName_ = outputName;
    return file_ != nullptr;
}

void OutputWriter::close() {
    if (!file_) return;
    std::FILE* f = file_.release();
    bool bad = std::fflush(f) != 0 || std::ferror(f) != 0;
    bad = std::fclose(f) != 0 || bad;
    if (bad) writeFailed(currentName_);
}

void OutputWriter::writeFailed(const std::string& name) {
    file_.reset();
    console_.text(MsgKind::RunError, strprintf("Error Writing [%s]\n", name.c_str()));
    throw RunFailure{};
}

void OutputWriter::write(std::string_view text) {
    if (!file_) return;
    if (std::fwrite(text.data(), 1, text.size(), file_.get()) != text.size() ||
        std::fflush(file_.get()) != 0)
        writeFailed(currentName_);
}

std::string OutputWriter::prefixed(std::string_view label) const {
    std::string out;
    if (settings_.hdrName) {
        out = *settings_.hdrName;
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

void OutputWriter::OutputIndexLabel(std::string_view base) {
    write(prefixed(base) + "_IX:\n");
}

void OutputWriter::OutputByteCode(int value) {
    write(strprintf("\t\t.db\t\t$%.2x\n", static_cast<unsigned>(value) & 0xFFu));
    CountByte();
}

void OutputWriter::OutputReference(std::string_view label) {
    std::string name = prefixed(label);
    write("\t\t.db\t\tLOW(" + name + ")\n");
    CountByte();
    write("\t\t.db\t\tHIGH(" + name + ")\n");
    CountByte();
}

void OutputWriter::CountByte() {
    if (outBytes_ + 1 > kPageLimit) {
        split();
    } else {
        ++outBytes_;
    }
}

void OutputWriter::split() {
    if (outputName2_) {
        console_.line(MsgKind::RunError, "Output Exceeds 16K Limit! Aborting!");
        throw OutputLimitAbort{};
    }
    console_.line(MsgKind::RunError, "Page Overflow: Breaking File!");
    std::string second = secondOutputName(outputName_);
    outputName2_ = second;
    console_.text(MsgKind::RunError, strprintf("New File: [%s]\n", second.c_str()));
    close();
    if (!inputName_.empty() && sameFile(second, inputName_)) {
        console_.text(MsgKind::RunError,
                      strprintf("Error: Output [%s] would overwrite the input\n", second.c_str()));
        throw RunFailure{};
    }
    file_.reset(std::fopen(second.c_str(), "w"));
    currentName_ = second;
    if (!file_) {
        console_.text(MsgKind::RunError, strprintf("Error Opening Output [%s]\n", second.c_str()));
        throw RunFailure{};
    }
    outBytes_ = 0;
}

} // namespace plinkfold
