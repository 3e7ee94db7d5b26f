/*
 * Turns a main source and its nested includes into one stream of lines and characters for the
 * section readers. ReadNextLine is the driver: it pulls raw lines through ReadALine, drops blank
 * and comment lines, follows include lines by pushing a file on files_, and pops back when that
 * file ends. The parsers then take characters from line_ at pos_, with one character of pushback,
 * and the warnings and places are computed from the same state. Open must succeed before lines can
 * be read. Once stopped_ is set the input is over, however many files are still open.
 */
#include "input/source_reader.h"

#include <algorithm>
#include <cstring>

#include "base/chars.h"
#include "base/files.h"
#include "base/numbers.h"
#include "input/header.h"

namespace plinkfold {

namespace {

// Upper case is required here: StartsWithKeyword raises only the source's characters before
// comparing, so ".include" and ".Include" both match.
constexpr std::string_view kInclude = ".INCLUDE";

// The folder of `path` as a prefix for names in it ("dir/"; "" for a name without one).
std::string FolderPrefix(const std::string& path) {
    // "songs/a.mml" has its last slash at 5 and gives "songs/", so a name can be appended as it
    // is. With no slash the prefix is empty, which SwapFile takes to mean there is no other folder
    // to try.
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool StartsWithKeyword(std::string_view s, std::string_view keyword) {
    if (s.size() < keyword.size()) return false;
    for (size_t i = 0; i < keyword.size(); ++i)
        if (AsciiUpper(s[i]) != keyword[i]) return false;
    return true;
}

// A carriage return with more of the line after it: a line end that ends no line.
bool HasInnerReturn(std::string_view s) {
    // "abc\r", as a CR LF file leaves it, has cr = 3 and size 4, so 4 < 4 is false. "ab\rcd" has
    // cr = 2, and 3 < 5 makes it an inner return.
    size_t cr = s.find('\r');
    return cr != std::string_view::npos && cr + 1 < s.size();
}

// The index of the first byte above 127 in `s`, or its size: eight bytes at a time, as most
// lines hold none.
size_t FirstNonAscii(std::string_view s) {
    constexpr uint64_t kHighBits = 0x8080808080808080;
    size_t i = 0;
    for (uint64_t word = 0; i + sizeof word <= s.size(); i += sizeof word) {
        // Copying into a word avoids an unaligned read. Byte order does not matter, since the mask
        // only asks whether one of the eight bytes has its top bit set.
        std::memcpy(&word, s.data() + i, sizeof word);
        if ((word & kHighBits) != 0) break;
    }
    // Finds the exact byte inside the word that stopped the loop above, and covers the last bytes
    // that fill no word. For 20 bytes with the first high one at 10, the word at 0 passes, the
    // word at 8 stops, and this walks from 8 to 10.
    while (i < s.size() && SignedChar(s[i]) >= 0)
        ++i;
    return i;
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
    // The bounds are handed over at opening, so a later SetBounds does not reach a file that is
    // already open.
    source->SetBounds(maxLine_, maxFile_);
    mainName_ = name;
    filesRead_.push_back(name);
    files_.push_back(std::move(source));
    // The serial is the count after the push, so it starts at 1. filesRead_ only grows, which
    // keeps a serial valid after its file has been closed.
    serials_.push_back(static_cast<uint32_t>(filesRead_.size()));
    line_.clear();
    LineChanged();
    pos_ = 0;
    atEof_ = false;
    readFailed_ = false;
    includeFailed_ = false;
    stopped_ = false;
    closedBytes_ = 0;
    includes_ = 0;
    return true;
}

void SourceReader::Close() {
    files_.clear();
    serials_.clear();
    line_.clear();
    LineChanged();
    pos_ = 0;
}

const std::string& SourceReader::InputName() const {
    // After Close the main name is still there for messages, because Close leaves mainName_ alone.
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
        // A stopped input reads as ended without touching the file again. Each place that sets
        // stopped_ also sets readFailed_, so the read error branch below adds no second message.
        LineSource::Read r =
            files_.empty() || stopped_ ? LineSource::Read::End : files_.back()->ReadLine(line_);
        // The work bound is checked after each line, skipped long ones included, so it is passed
        // by at most the last read. The line that passes it is dropped, not delivered.
        if (r != LineSource::Read::End && r != LineSource::Read::TooLarge && PassedWork()) {
            line_.clear();
            atEof_ = true;
            return false;
        }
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
        const bool read = ReadALine();
        // Has to follow every ReadALine, even a failed one, because LineText() cuts line_ at
        // textSize_ and would otherwise use the length of the previous line.
        LineChanged();
        if (!read) {
            // The end of an include is not the end of the input: the loop goes on with the next
            // line of the file that included it. A stopped input skips this, so no outer file is
            // resumed.
            if (!stopped_ && RestoreFile()) continue;
            return;
        }
        std::string_view text = LineText();
        WarnLineEnds(text);
        size_t ws = LeadingBlanks(text);
        if (ws >= text.size() || text[ws] == ';') {
            WarnNonAscii(text, "the line is skipped as blank");
            continue;
        }
        if (!StartsWithKeyword(text.substr(ws), kInclude)) {
            // The test avoids formatting a copy of the whole line for each line read when nobody
            // will see it.
            if (report_.Verbose()) report_.Trace(DumpLine());
            // Every keyword begins with its dot: a line without one is data, and no keyword
            // mistaken.
            const bool dotted = text[ws] == '.';
            if (dotted) WarnUnknownKeyword(text);
            if (!dotted || ClassifyLine(false, text) == kDataLine) {
                WarnNonAscii(text, "the reader skips it as a blank");
            } else if (report_.Wants(Warning::NameCut) && !HasInnerReturn(text)) {
                if (auto trap = FindHeaderTrap(text))
                    report_.Warn(Warning::NameCut, trap->text, At(trap->column));
            }
            return;
        }
        // An include line is never returned to the caller. Whether or not the file could be
        // entered, the loop reads on from whatever is now on top of files_.
        HandleIncludeLine(ws + kInclude.size());
    }
}

// A line that looks like a section header but is none is read as data: say so before its
// section's own messages.
void SourceReader::WarnUnknownKeyword(std::string_view text) {
    if (!report_.Wants(Warning::UnknownSection)) return;
    // The joined form is tried first because it gives the more exact message, and its return keeps
    // one line from being reported twice.
    if (auto j = FindJoinedKeyword(text)) {
        report_.WarnAtLine(Warning::UnknownSection,
                           Strprintf("%s is no section keyword: it is read as %s followed by the "
                                     "name %s; did you mean %s?",
                                     j->word.c_str(), std::string(j->keyword).c_str(),
                                     j->rest.c_str(), std::string(j->keyword).c_str()));
        return;
    }
    auto u = FindUnknownKeyword(text);
    if (!u) return;
    std::string message = u->word + " is no section keyword, so the line is read as data";
    if (u->close) message += ": did you mean " + std::string(*u->close) + "?";
    report_.WarnAtLine(Warning::UnknownSection, message);
}

std::optional<SourcePosition> SourceReader::At(size_t column) const {
    auto at = report_.LineStart();
    if (at) at->column = static_cast<long>(column);
    return at;
}

// A carriage return inside a line ends no line: a file with CR line ends is read as one line.
void SourceReader::WarnLineEnds(std::string_view text) {
    if (!HasInnerReturn(text) || files_.empty() || !report_.Wants(Warning::LineEnds)) return;
    size_t cr = text.find('\r');
    const std::string& file = files_.back()->Name();
    // One warning per file name is enough, as a file with such line ends could otherwise repeat it
    // at line after line.
    if (std::find(lineEndsWarned_.begin(), lineEndsWarned_.end(), file) != lineEndsWarned_.end())
        return;
    lineEndsWarned_.push_back(file);
    report_.Warn(Warning::LineEnds,
                 "This line holds carriage returns that end no line (a file with CR line ends, "
                 "as old Mac editors save): it is read as one line; save the file with line "
                 "feeds (LF or CR LF)",
                 At(cr + 1));
}

// Bytes above 127 (before a comment) are blanks to the reader: what they spell is lost.
void SourceReader::WarnNonAscii(std::string_view text, const char* what) {
    if (!report_.Wants(Warning::NonAscii)) return;
    // Without a comment find gives npos, and min turns that into the whole length.
    size_t end = std::min(text.find(';'), text.size());
    size_t first = FirstNonAscii(text.substr(0, end));
    // A label line keeps its label as written and compiles nothing after the colon.
    if (first >= end || text.substr(0, end).find(':') != std::string_view::npos) return;
    // The character as written, when its bytes are a UTF-8 sequence; else the byte.
    const auto lead = static_cast<unsigned char>(text[first]);
    // The lead byte tells the expected length: C3 of "C3 A9" gives 2, EF gives 3. Bytes 80 to C1
    // cannot start a sequence and give 0. F5 and above fall into the 3 case here and are refused
    // by the lead < 0xF5 test below.
    const size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4
                          : lead >= 0xE0               ? 3
                          : lead >= 0xC2               ? 2
                                                       : 0;
    size_t charEnd = first + 1;
    while (charEnd < end && charEnd - first < length &&
           (static_cast<unsigned char>(text[charEnd]) & 0xC0) == 0x80)
        ++charEnd;
    const bool sequence = length > 0 && lead < 0xF5 && charEnd - first == length;
    // A broken or cut sequence is shown as its first byte alone, so the count below resumes right
    // after that byte.
    if (!sequence) charEnd = first + 1;
    std::string shown = sequence ? std::string(text.substr(first, charEnd - first))
                                 : Strprintf("The byte 0x%02X", lead);
    size_t more = 0;
    // Continuation bytes (10xxxxxx) are left out, so each character counts once, by its lead byte:
    // after a first "é", the text "àü" adds 2, not 4.
    for (size_t i = charEnd; i < end; ++i)
        if (SignedChar(text[i]) < 0 && (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++more;
    std::string message = Strprintf(
        "%s is not ASCII%s: %s, and what it stands for is lost; "
        "write MML in ASCII letters",
        shown.c_str(),
        more == 0 ? "" : Strprintf(" (nor are %zu more characters of the line)", more).c_str(),
        what);
    // A full-width form of an ASCII character (U+FF01 to U+FF5E): EF BC 81 to EF BD 9E.
    if (charEnd - first == 3 && static_cast<unsigned char>(text[first]) == 0xEF) {
        unsigned b1 = static_cast<unsigned char>(text[first + 1]);
        unsigned b2 = static_cast<unsigned char>(text[first + 2]);
        // For EF BC A1, 0xBC gives 0x3C << 6 = 0xF00 and 0xA1 gives 0x21, so code is 0xF21. Below,
        // 0xF21 - 0xF01 + 0x21 = 0x41, the letter A.
        unsigned code = ((b1 & 0x3F) << 6) | (b2 & 0x3F); // the low 12 bits of U+FFxx
        if (code >= 0xF01 && code <= 0xF5E)
            message += Strprintf(" (did you mean %c?)", static_cast<char>(code - 0xF01 + 0x21));
    }
    report_.Warn(Warning::NonAscii, message, At(first + 1));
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

bool SourceReader::PassedWork() {
    // Closed includes count through closedBytes_ and open files through their own counters, so a
    // small file included many times is charged each time. A total equal to the bound still
    // passes.
    uint64_t total = closedBytes_;
    for (const auto& f : files_)
        total += f->BytesRead();
    if (total <= maxWork_) return false;
    report_.RunError("Error: [%s] and its includes pass %llu bytes read in all: reading stops",
                     mainName_.c_str(), static_cast<unsigned long long>(maxWork_));
    readFailed_ = true;
    stopped_ = true;
    return true;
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
    // The main file is not counted as suspended: with 15 includes open, files_ holds 16 and the
    // next include is refused, while reading goes on in the current file.
    if (static_cast<int>(files_.size()) - 1 >= kMaxSuspended) {
        report_.LineError("Include Stack Overflow");
        report_.LineError("Ignoring include file [%s]", name.c_str());
        return;
    }
    // Counted before the file is opened, so names that fail to open and cycles use up the
    // allowance too. Passing it ends the input, unlike the nesting limit above, which skips just
    // this include.
    if (++includes_ > maxIncludes_) {
        report_.RunError("Error: [%s] opens more than %d include files in all: reading stops",
                         mainName_.c_str(), maxIncludes_);
        readFailed_ = true;
        stopped_ = true;
        return;
    }
    // Tried as written, then relative to the folder of the including file.
    std::string path = name;
    if (!name.empty() && !fs_.IsRegularFile(path) && name[0] != '/') {
        std::string folder = FolderPrefix(files_.back()->Name());
        if (!folder.empty() && fs_.IsRegularFile(folder + name)) path = folder + name;
    }
    std::unique_ptr<LineSource> source;
    std::string reason = "the name is empty";
    if (!name.empty()) source = fs_.Open(path, &reason);
    if (!source) {
        report_.LineError("Error Opening [%s]", name.c_str());
        report_.Note(reason);
        includeFailed_ = true;
        return;
    }
    source->SetBounds(maxLine_, maxFile_);
    // Compared by identity, not by name, and only with files still open: a file may be included
    // again once it has ended, but not from inside itself. The source just opened is released on
    // return.
    if (IsOpen(source->Identity())) {
        report_.LineError("Include Cycle");
        report_.LineError("Ignoring include file [%s]", name.c_str());
        return;
    }
    filesRead_.push_back(path);
    files_.push_back(std::move(source));
    serials_.push_back(static_cast<uint32_t>(filesRead_.size()));
}

bool SourceReader::RestoreFile() {
    // The main source is never popped, so its name and line state remain after the last line.
    if (files_.size() <= 1) return false;
    // Must come before the pop, which destroys the file and its count.
    closedBytes_ += files_.back()->BytesRead();
    files_.pop_back();
    serials_.pop_back();
    return true;
}

int32_t SourceReader::GetIntValue() {
    int c = NextInputChar();
    // The -1 test comes first so that the end of input ends the loop even though negative
    // characters can count as blanks.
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
    // For "12a" this hands back the a after 12 was gathered. A sign with no digit after it has
    // been consumed by now and the result is 0.
    ReplaceInputChar(c);
    return acc.Value(negative);
}

bool SourceReader::NumberFollows() const {
    // A character in the pushback slot is the one at pos_ - 1.
    size_t i = pushback_ != -1 && pos_ > 0 ? pos_ - 1 : pos_;
    std::string_view text = LineText();
    while (i < text.size() && text[i] != ';' && IsWs(SignedChar(text[i])))
        ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    return i < text.size() && IsDigit(SignedChar(text[i]));
}

bool SourceReader::AfterBlank() const {
    size_t read = pushback_ != -1 && pos_ > 0 ? pos_ - 1 : pos_; // characters delivered
    // The character just read is at read - 1, so the one before it is at read - 2. After the b of
    // "a b", read is 3 and line_[1] is the blank. With fewer than two delivered, nothing stands
    // before it.
    return read < 2 || IsWs(SignedChar(line_[read - 2]));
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
    // Built from a C string on purpose: the view ends at a zero byte inside the line, or at the
    // string's own terminator.
    std::string_view rest(line_.c_str() + pos_);
    if (rest.size() <= kRestShown) return std::string(rest);
    return std::string(rest.substr(0, kRestShown)) + "...";
}

SourcePlace SourceReader::CurrentPlace() const {
    if (files_.empty() || atEof_) return {};
    // pos_ is one past the last character delivered; a character waiting in the pushback
    // slot (always the one at pos_ - 1) has been handed back, so the parser stands before it.
    long column = static_cast<long>(pos_);
    if (pushback_ != -1 && column > 0) --column;
    // Before the first character is read pos_ is 0, which is shown as column 1. The place points
    // at the file's name and does not copy it, so it depends on that name staying alive.
    return {&files_.back()->Name(), files_.back()->LineNumber(), column == 0 ? 1 : column,
            serials_.back()};
}

std::optional<SourcePosition> SourceReader::CurrentPosition() const {
    return PositionOf(CurrentPlace());
}

} // namespace plinkfold
