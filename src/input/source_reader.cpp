#include "input/source_reader.h"

#include "base/files.h"
#include "input/chars.h"
#include "input/header.h"

namespace plinkfold {

namespace {

constexpr std::string_view kInclude = ".INCLUDE";

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool startsWithKeyword(std::string_view s, std::string_view keyword) {
    if (s.size() < keyword.size()) return false;
    for (size_t i = 0; i < keyword.size(); ++i)
        if (asciiUpper(s[i]) != keyword[i]) return false;
    return true;
}

size_t leadingBlanks(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && isWS(signedChar(s[i])))
        ++i;
    return i;
}

} // namespace

bool SourceReader::open(const std::string& name) {
    close();
    openError_.clear();
    auto source = fs_.open(name, &openError_);
    if (!source) return false;
    source->setBounds(maxLine_, maxFile_);
    mainName_ = name;
    filesRead_.push_back(name);
    files_.push_back(std::move(source));
    line_.clear();
    pos_ = 0;
    atEof_ = false;
    readFailed_ = false;
    stopped_ = false;
    return true;
}

void SourceReader::close() {
    files_.clear();
    line_.clear();
    pos_ = 0;
}

const std::string& SourceReader::inputName() const {
    return files_.empty() ? mainName_ : files_.back()->name();
}

bool SourceReader::ReadALine() {
    pos_ = 0;
    for (;;) {
        LineSource::Read r =
            files_.empty() || stopped_ ? LineSource::Read::End : files_.back()->readLine(line_);
        if (r == LineSource::Read::Line) {
            atEof_ = false;
            return true;
        }
        if (r == LineSource::Read::TooLong) {
            atEof_ = false;
            line_.clear();
            report_.lineErrorf("Error: Line longer than %zu bytes: skipped\n", maxLine_);
            continue;
        }
        line_.clear();
        if (r == LineSource::Read::TooLarge) {
            report_.runErrorf("Error: [%s] is longer than %llu bytes: reading stops\n",
                              inputName().c_str(), static_cast<unsigned long long>(maxFile_));
            readFailed_ = true;
            stopped_ = true;
        } else if (!files_.empty() && files_.back()->failed() && !readFailed_) {
            readFailed_ = true;
            report_.runErrorf("Error Reading [%s]\n", inputName().c_str());
            report_.note(reasonText(files_.back()->readError()));
        }
        atEof_ = true;
        return false;
    }
}

void SourceReader::ReadNextLine() {
    pushback_ = -1; // a stale pushed-back character never reaches the next line
    for (;;) {
        if (!ReadALine()) {
            if (!stopped_ && restoreFile()) continue;
            return;
        }
        std::string_view text = lineText();
        size_t ws = leadingBlanks(text);
        if (ws >= text.size() || text[ws] == ';') continue;
        if (!startsWithKeyword(text.substr(ws), kInclude)) {
            if (report_.verbose()) report_.tracef("%s", dumpLine().c_str());
            warnUnknownKeyword(text);
            return;
        }
        handleIncludeLine(ws + kInclude.size());
    }
}

// A line that looks like a section header but is none is read as data: say so before its
// section's own messages.
void SourceReader::warnUnknownKeyword(std::string_view text) {
    if (!report_.wants(Warning::UnknownSection)) return;
    auto u = unknownKeyword(text);
    if (!u) return;
    std::string message = u->word + " is no section keyword, so the line is read as data";
    if (u->close) message += ": did you mean " + std::string(*u->close) + "?";
    report_.warnAtLine(Warning::UnknownSection, message);
}

void SourceReader::handleIncludeLine(size_t afterKeyword) {
    std::string_view text = lineText();
    size_t i = afterKeyword;
    while (i < text.size() && isWS(signedChar(text[i])))
        ++i;
    if (i < text.size() && text[i] == '"') {
        swapFile(text.substr(i + 1));
    } else {
        report_.lineError("Missing \". Ignoring .include directive");
    }
}

bool SourceReader::isOpen(const std::string& identity) const {
    for (const auto& f : files_)
        if (f->identity() == identity) return true;
    return false;
}

void SourceReader::swapFile(std::string_view text) {
    size_t quote = text.find('"');
    std::string name;
    if (quote == std::string_view::npos) {
        report_.lineError("Missing Closing Quote");
        name = std::string(text);
    } else {
        name = std::string(text.substr(0, quote));
    }
    if (static_cast<int>(files_.size()) - 1 >= kMaxSuspended) {
        report_.lineError("Include Stack Overflow");
        report_.lineErrorf("Ignoring include file [%s]\n", name.c_str());
        return;
    }
    // Tried as written, then relative to the folder of the including file.
    std::string path = name;
    if (!name.empty() && !fs_.isRegularFile(path) && name[0] != '/') {
        std::string folder = folderOf(files_.back()->name());
        if (!folder.empty() && fs_.isRegularFile(folder + name)) path = folder + name;
    }
    std::unique_ptr<LineSource> source;
    std::string reason = "the name is empty";
    if (!name.empty()) source = fs_.open(path, &reason);
    if (!source) {
        report_.lineErrorf("Error Opening [%s]\n", name.c_str());
        report_.note(reason);
        return;
    }
    source->setBounds(maxLine_, maxFile_);
    if (isOpen(source->identity())) {
        report_.lineError("Include Cycle");
        report_.lineErrorf("Ignoring include file [%s]\n", name.c_str());
        return;
    }
    filesRead_.push_back(path);
    files_.push_back(std::move(source));
}

bool SourceReader::restoreFile() {
    if (files_.size() <= 1) return false;
    files_.pop_back();
    return true;
}

int SourceReader::NextInputChar() {
    if (pushback_ != -1) {
        int c = pushback_;
        pushback_ = -1;
        return c;
    }
    if (atEof_) return -1;
    if (BufferEmpty()) return 0;
    char c = line_[pos_];
    if (c == ';') return 0; // a comment ends the data of the line
    ++pos_;
    return signedChar(c);
}

int32_t SourceReader::GetIntValue() {
    int c = NextInputChar();
    while (c != -1 && isWS(c))
        c = NextInputChar();
    bool negative = false;
    if (c == '-') {
        negative = true;
        c = NextInputChar();
    } else if (c == '+') {
        c = NextInputChar();
    }
    DecimalAccumulator acc;
    while (isDigit(c)) {
        acc.addDigit(c - '0');
        c = NextInputChar();
    }
    ReplaceInputChar(c);
    return acc.value(negative);
}

void SourceReader::ReplaceInputChar(int c) {
    if (pushback_ == -1 && c != 0) pushback_ = c;
}

std::string SourceReader::shownRun(const std::string& run) {
    constexpr size_t kShown = 32;
    return run.size() <= kShown ? run : run.substr(0, kShown) + "...";
}

std::string SourceReader::dumpLine() const {
    return strprintf("[%s]\n", line_.c_str());
}

std::string SourceReader::restOfLine() const {
    if (pos_ >= line_.size()) return {};
    return std::string(line_.c_str() + pos_);
}

std::string_view SourceReader::lineText() const {
    std::string_view s(line_);
    size_t z = s.find('\0');
    return z == std::string_view::npos ? s : s.substr(0, z);
}

std::optional<SourcePosition> SourceReader::sourcePosition() const {
    if (files_.empty() || atEof_) return std::nullopt;
    SourcePosition pos;
    pos.file = files_.back()->name();
    pos.line = files_.back()->lineNumber();
    // pos_ is one past the last character delivered; a character waiting in the pushback
    // slot (always the one at pos_ - 1) has been handed back, so the parser stands before it.
    long column = static_cast<long>(pos_);
    if (pushback_ != -1 && column > 0) --column;
    pos.column = column == 0 ? 1 : column;
    return pos;
}

} // namespace plinkfold
