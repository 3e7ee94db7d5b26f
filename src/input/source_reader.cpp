#include "input/source_reader.h"

#include <cstring>
#include <sys/stat.h>

#include "driver/settings.h"
#include "input/chars.h"
#include "output/writer.h"

namespace plinkfold {

namespace {

constexpr size_t kChunk = 1 << 16;
constexpr std::string_view kInclude = ".INCLUDE";

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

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

LineSource::LineSource(std::string name, UniqueFile file)
    : name_(std::move(name)), file_(std::move(file)), buf_(kChunk) {}

bool LineSource::fill() {
    if (eof_) return false;
    len_ = std::fread(buf_.data(), 1, buf_.size(), file_.get());
    pos_ = 0;
    if (len_ == 0) {
        eof_ = true;
        if (std::ferror(file_.get())) failed_ = true;
        return false;
    }
    return true;
}

bool LineSource::readLine(std::string& out) {
    out.clear();
    bool any = false;
    for (;;) {
        if (pos_ >= len_ && !fill()) break;
        any = true;
        const char* start = buf_.data() + pos_;
        const void* nl = std::memchr(start, '\n', len_ - pos_);
        if (nl != nullptr) {
            size_t n = static_cast<const char*>(nl) - start;
            out.append(start, n);
            pos_ += n + 1;
            if (!out.empty() && out.back() == '\r') out.pop_back();
            ++lineNo_;
            return true;
        }
        out.append(start, len_ - pos_);
        pos_ = len_;
    }
    if (any) ++lineNo_;
    return any;
}

SourceReader::SourceReader(const Settings& settings, Console& console)
    : settings_(settings), console_(console) {}

SourceReader::~SourceReader() = default;

bool SourceReader::open(const std::string& name) {
    close();
    if (isDirectory(name)) return false;
    UniqueFile f(std::fopen(name.c_str(), "rb"));
    if (!f) return false;
    mainName_ = name;
    files_.push_back(std::make_unique<LineSource>(name, std::move(f)));
    line_.clear();
    pos_ = 0;
    atEof_ = false;
    readFailed_ = false;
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
    if (files_.empty() || !files_.back()->readLine(line_)) {
        line_.clear();
        if (!files_.empty() && files_.back()->failed() && !readFailed_) {
            readFailed_ = true;
            console_.text(MsgKind::RunError,
                          strprintf("Error Reading [%s]\n", inputName().c_str()));
        }
        atEof_ = true;
        return false;
    }
    atEof_ = false;
    return true;
}

void SourceReader::ReadNextLine() {
    pushback_ = -1; // a stale pushed-back character never reaches the next line
    for (;;) {
        if (!ReadALine()) {
            if (restoreFile()) continue;
            return;
        }
        std::string_view text = lineText();
        size_t ws = leadingBlanks(text);
        if (ws >= text.size() || text[ws] == ';') continue;
        if (!startsWithKeyword(text.substr(ws), kInclude)) {
            if (settings_.verbose) dumpLine();
            return;
        }
        handleIncludeLine(ws + kInclude.size());
    }
}

void SourceReader::handleIncludeLine(size_t afterKeyword) {
    std::string_view text = lineText();
    size_t i = afterKeyword;
    while (i < text.size() && isWS(signedChar(text[i])))
        ++i;
    if (i < text.size() && text[i] == '"') {
        swapFile(text.substr(i + 1));
    } else {
        console_.line(MsgKind::LineError, "Missing \". Ignoring .include directive");
    }
}

bool SourceReader::sameAsOpenFile(const std::string& path) const {
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) return false;
    for (const auto& f : files_) {
        struct stat st {};
        if (::fstat(fileno(f->file()), &st) == 0 && st.st_dev == target.st_dev &&
            st.st_ino == target.st_ino)
            return true;
    }
    return false;
}

void SourceReader::swapFile(std::string_view text) {
    size_t quote = text.find('"');
    std::string name;
    if (quote == std::string_view::npos) {
        console_.line(MsgKind::LineError, "Missing Closing Quote");
        name = std::string(text);
    } else {
        name = std::string(text.substr(0, quote));
    }
    if (static_cast<int>(files_.size()) - 1 >= kMaxSuspended) {
        console_.line(MsgKind::LineError, "Include Stack Overflow");
        console_.text(MsgKind::LineError, strprintf("Ignoring include file [%s]\n", name.c_str()));
        return;
    }
    // Tried as written, then relative to the folder of the including file.
    std::string path = name;
    if (!name.empty() && !isRegularFile(path) && name[0] != '/') {
        std::string folder = folderOf(files_.back()->name());
        if (!folder.empty() && isRegularFile(folder + name)) path = folder + name;
    }
    UniqueFile f;
    if (!name.empty() && isRegularFile(path)) f.reset(std::fopen(path.c_str(), "rb"));
    if (!f) {
        console_.text(MsgKind::LineError, strprintf("Error Opening [%s]\n", name.c_str()));
        return;
    }
    if (sameAsOpenFile(path)) {
        console_.line(MsgKind::LineError, "Include Cycle");
        console_.text(MsgKind::LineError, strprintf("Ignoring include file [%s]\n", name.c_str()));
        return;
    }
    files_.push_back(std::make_unique<LineSource>(path, std::move(f)));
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

void SourceReader::dumpLine(MsgKind kind) {
    console_.text(kind, strprintf("[%s]\n", line_.c_str()));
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

bool SourceReader::currentPosition(SourcePosition& pos) const {
    if (files_.empty() || atEof_) return false;
    pos.file = files_.back()->name();
    pos.line = files_.back()->lineNumber();
    // pos_ is one past the last character delivered; a character waiting in the pushback
    // slot (always the one at pos_ - 1) has been handed back, so the parser stands before it.
    long column = static_cast<long>(pos_);
    if (pushback_ != -1 && column > 0) --column;
    pos.column = column == 0 ? 1 : column;
    return true;
}

} // namespace plinkfold
