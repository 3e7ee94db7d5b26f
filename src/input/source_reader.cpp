#include "input/source_reader.h"

#include "base/files.h"
#include "input/chars.h"
#include "input/header.h"

namespace plinkfold {

namespace {

constexpr std::string_view kInclude = ".INCLUDE";

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool StartsWithKeyword(std::string_view s, std::string_view keyword) {
    if (s.size() < keyword.size()) return false;
    for (size_t i = 0; i < keyword.size(); ++i)
        if (AsciiUpper(s[i]) != keyword[i]) return false;
    return true;
}

size_t LeadingBlanks(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsWs(SignedChar(s[i])))
        ++i;
    return i;
}

} // namespace

bool SourceReader::Open(const std::string& name) {
    Close();
    openError_.clear();
    auto source = fs_.Open(name, &openError_);
    if (!source) return false;
    source->SetBounds(maxLine_, maxFile_);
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

void SourceReader::Close() {
    files_.clear();
    line_.clear();
    pos_ = 0;
}

const std::string& SourceReader::InputName() const {
    return files_.empty() ? mainName_ : files_.back()->Name();
}

bool SourceReader::ReadALine() {
    pos_ = 0;
    for (;;) {
        // Past the error limit nothing more is read: the file has failed.
        if (report_.LimitPassed() && !stopped_) {
            readFailed_ = true;
            stopped_ = true;
        }
        LineSource::Read r =
            files_.empty() || stopped_ ? LineSource::Read::End : files_.back()->ReadLine(line_);
        if (r == LineSource::Read::Line) {
            atEof_ = false;
            return true;
        }
        if (r == LineSource::Read::TooLong) {
            atEof_ = false;
            line_.clear();
            report_.LineError("Error: Line longer than %zu bytes: skipped", maxLine_);
            continue;
        }
        line_.clear();
        if (r == LineSource::Read::TooLarge) {
            report_.RunError("Error: [%s] is longer than %llu bytes: reading stops",
                             InputName().c_str(), static_cast<unsigned long long>(maxFile_));
            readFailed_ = true;
            stopped_ = true;
        } else if (!files_.empty() && files_.back()->Failed() && !readFailed_) {
            readFailed_ = true;
            report_.RunError("Error Reading [%s]", InputName().c_str());
            report_.Note(ReasonText(files_.back()->ReadError()));
        }
        atEof_ = true;
        return false;
    }
}

void SourceReader::ReadNextLine() {
    pushback_ = -1; // a stale pushed-back character never reaches the next line
    for (;;) {
        if (!ReadALine()) {
            if (!stopped_ && RestoreFile()) continue;
            return;
        }
        std::string_view text = LineText();
        size_t ws = LeadingBlanks(text);
        if (ws >= text.size() || text[ws] == ';') continue;
        if (!StartsWithKeyword(text.substr(ws), kInclude)) {
            if (report_.Verbose()) report_.Trace(DumpLine());
            WarnUnknownKeyword(text);
            return;
        }
        HandleIncludeLine(ws + kInclude.size());
    }
}

// A line that looks like a section header but is none is read as data: say so before its
// section's own messages.
void SourceReader::WarnUnknownKeyword(std::string_view text) {
    if (!report_.Wants(Warning::UnknownSection)) return;
    auto u = FindUnknownKeyword(text);
    if (!u) return;
    std::string message = u->word + " is no section keyword, so the line is read as data";
    if (u->close) message += ": did you mean " + std::string(*u->close) + "?";
    report_.WarnAtLine(Warning::UnknownSection, message);
}

void SourceReader::HandleIncludeLine(size_t afterKeyword) {
    std::string_view text = LineText();
    size_t i = afterKeyword;
    while (i < text.size() && IsWs(SignedChar(text[i])))
        ++i;
    if (i < text.size() && text[i] == '"') {
        SwapFile(text.substr(i + 1));
    } else {
        report_.LineError("Missing \". Ignoring .include directive");
    }
}

bool SourceReader::IsOpen(const std::string& identity) const {
    for (const auto& f : files_)
        if (f->Identity() == identity) return true;
    return false;
}

void SourceReader::SwapFile(std::string_view text) {
    size_t quote = text.find('"');
    std::string name;
    if (quote == std::string_view::npos) {
        report_.LineError("Missing Closing Quote");
        name = std::string(text);
    } else {
        name = std::string(text.substr(0, quote));
    }
    if (static_cast<int>(files_.size()) - 1 >= kMaxSuspended) {
        report_.LineError("Include Stack Overflow");
        report_.LineError("Ignoring include file [%s]", name.c_str());
        return;
    }
    // Tried as written, then relative to the folder of the including file.
    std::string path = name;
    if (!name.empty() && !fs_.IsRegularFile(path) && name[0] != '/') {
        std::string folder = FolderOf(files_.back()->Name());
        if (!folder.empty() && fs_.IsRegularFile(folder + name)) path = folder + name;
    }
    std::unique_ptr<LineSource> source;
    std::string reason = "the name is empty";
    if (!name.empty()) source = fs_.Open(path, &reason);
    if (!source) {
        report_.LineError("Error Opening [%s]", name.c_str());
        report_.Note(reason);
        return;
    }
    source->SetBounds(maxLine_, maxFile_);
    if (IsOpen(source->Identity())) {
        report_.LineError("Include Cycle");
        report_.LineError("Ignoring include file [%s]", name.c_str());
        return;
    }
    filesRead_.push_back(path);
    files_.push_back(std::move(source));
}

bool SourceReader::RestoreFile() {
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
    return SignedChar(c);
}

int32_t SourceReader::GetIntValue() {
    int c = NextInputChar();
    while (c != -1 && IsWs(c))
        c = NextInputChar();
    bool negative = false;
    if (c == '-') {
        negative = true;
        c = NextInputChar();
    } else if (c == '+') {
        c = NextInputChar();
    }
    DecimalAccumulator acc;
    while (IsDigit(c)) {
        acc.AddDigit(c - '0');
        c = NextInputChar();
    }
    ReplaceInputChar(c);
    return acc.Value(negative);
}

void SourceReader::ReplaceInputChar(int c) {
    if (pushback_ == -1 && c != 0) pushback_ = c;
}

std::string SourceReader::ShownRun(const std::string& run) {
    constexpr size_t kShown = 32;
    return run.size() <= kShown ? run : run.substr(0, kShown) + "...";
}

std::string SourceReader::DumpLine() const {
    return Strprintf("[%s]", line_.c_str());
}

std::string SourceReader::RestOfLine() const {
    if (pos_ >= line_.size()) return {};
    return std::string(line_.c_str() + pos_);
}

std::string_view SourceReader::LineText() const {
    std::string_view s(line_);
    size_t z = s.find('\0');
    return z == std::string_view::npos ? s : s.substr(0, z);
}

std::optional<SourcePosition> SourceReader::CurrentPosition() const {
    if (files_.empty() || atEof_) return std::nullopt;
    SourcePosition pos;
    pos.file = files_.back()->Name();
    pos.line = files_.back()->LineNumber();
    // pos_ is one past the last character delivered; a character waiting in the pushback
    // slot (always the one at pos_ - 1) has been handed back, so the parser stands before it.
    long column = static_cast<long>(pos_);
    if (pushback_ != -1 && column > 0) --column;
    pos.column = column == 0 ? 1 : column;
    return pos;
}

} // namespace plinkfold
