/*
 * Reads and replaces the one edited file, using a version string made from its bytes to notice
 * changes by others. Read hands out the text with its version; Save reads the file again, compares
 * that version with the caller's `base`, puts the new text in the file's own style and replaces
 * the file through AtomicFile. Read and Save share a mutex, so within the program neither sees the
 * other half done. The caller must carry the latest version from one call to the next.
 */
#include "studio/workspace.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/atomic_file.h"
#include "base/files.h"
#include "base/text.h"
#include "studio/compiled_text.h"

namespace plinkfold::studio {

// Works on the raw bytes, so a change of line ends alone gives another version. An empty file
// gives "0-cbf29ce484222325", which keeps it apart from a missing one.
std::string VersionOf(const std::optional<std::string>& text) {
    if (!text) return "none";
    uint64_t h = 14695981039346656037ull; // FNV-1a
    for (unsigned char c : *text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return Strprintf("%zu-%016llx", text->size(), static_cast<unsigned long long>(h));
}

namespace {

// The text of the file, nullopt when there is none; false with `error` when it cannot be read.
bool ReadText(const std::string& path, std::optional<std::string>& text, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // A missing file is a success without text. Other failures stay errors, so a file that
        // cannot be reached is not taken for a new one.
        if (errno == ENOENT) {
            text.reset();
            return true;
        }
        error = "cannot read " + path + ": " + ReasonText(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = path + " is a folder: name the file to edit";
        return false;
    }
    // Checked before opening, since opening a named pipe for reading would wait for a writer.
    if (!S_ISREG(st.st_mode)) {
        error = path + " is not a regular file";
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > kMaxSourceBytes) {
        error = path + " is larger than the studio takes (1 MiB)";
        return false;
    }
    UniqueFile f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        error = "cannot read " + path + ": " + ReasonText(errno);
        return false;
    }
    std::string s;
    char buf[1 << 16];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
        s.append(buf, n);
        // The file may have grown since stat, so the limit is checked again while reading; at most
        // one buffer is read past it.
        if (s.size() > kMaxSourceBytes) {
            error = path + " is larger than the studio takes (1 MiB)";
            return false;
        }
    }
    // fread returns 0 at the end and on an error alike. Without this check, the part read so far
    // would pass for the whole file.
    if (std::ferror(f.get()) != 0) {
        error = "cannot read " + path + ": " + ReasonText(errno);
        return false;
    }
    text = std::move(s);
    return true;
}

} // namespace

// A CR gives one LF and takes a following LF with it, so "a\r\nb\rc" becomes "a\nb\nc" with no
// extra empty line.
std::string EditorLineEnds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
        } else {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        }
    }
    return out;
}

std::string InFileStyle(const std::string& text, const std::optional<std::string>& disk) {
    if (!disk) return text;
    static constexpr std::string_view kBom = "\xEF\xBB\xBF";
    // The line end the file uses most (the first one met on a tie); none: the text's own.
    size_t crlf = 0, cr = 0, lf = 0;
    std::string_view first;
    // Counts the three kinds of line end, a CRLF as one and not as a CR and an LF, and remembers
    // the first one met.
    for (size_t i = 0; i < disk->size(); ++i) {
        std::string_view end;
        if ((*disk)[i] == '\r') {
            const bool pair = i + 1 < disk->size() && (*disk)[i + 1] == '\n';
            ++(pair ? crlf : cr);
            end = pair ? "\r\n" : "\r";
            i += pair ? 1 : 0;
        } else if ((*disk)[i] == '\n') {
            ++lf;
            end = "\n";
        }
        if (first.empty()) first = end;
    }
    std::string_view style = first;
    const size_t most = std::max({crlf, cr, lf});
    // The first kind gives way only to a strictly larger count: with 2 LF and 2 CRLF the first met
    // stays, with 1 LF and 3 CRLF it is CRLF.
    if (most > (first == "\r\n" ? crlf : first == "\r" ? cr : lf))
        style = most == crlf ? "\r\n" : most == cr ? "\r" : "\n";
    std::string out;
    out.reserve(text.size() + text.size() / 16 + kBom.size());
    // Added only when the text does not bring its own mark, so it is never doubled.
    const bool bom = disk->starts_with(kBom) && !text.starts_with(kBom);
    if (bom) out += kBom;
    if (style.empty()) return out + text;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += style;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<Workspace> Workspace::Open(const std::string& path, std::string& error) {
    std::optional<std::string> text;
    if (!ReadText(path, text, error)) return std::nullopt;
    // Reported on opening, before any edits are made that could not be saved.
    if (!text && !IsDirectory(FolderOf(path))) {
        error = "cannot create " + path + ": there is no folder " + FolderOf(path);
        return std::nullopt;
    }
    return Workspace(path);
}

std::optional<DiskText> Workspace::Read(std::string& error) const {
    std::lock_guard lock(mutex_);
    std::optional<std::string> text;
    if (!ReadText(path_, text, error)) return std::nullopt;
    DiskText d;
    d.exists = text.has_value();
    // Taken before the next line moves the text away.
    d.version = VersionOf(text);
    if (text) d.text = std::move(*text);
    return d;
}

Workspace::SaveResult Workspace::Save(const std::string& text, const std::string& base,
                                      bool force) {
    std::lock_guard lock(mutex_);
    SaveResult r;
    std::optional<std::string> now;
    // The status starts as Failed, so the early returns need set the error alone. With `force` the
    // read must still succeed, as the file's style is taken from it.
    if (!ReadText(path_, now, r.error)) return r;
    if (std::string current = VersionOf(now); !force && current != base) {
        r.status = SaveStatus::Conflict;
        r.version = std::move(current);
        return r;
    }
    const std::string bytes = InFileStyle(text, now);
    std::string target = path_;
    // Renaming over the link itself would replace the link with a plain file. realpath gives null
    // when the file does not exist yet, and the path is then used as it stands.
    if (char* real = ::realpath(path_.c_str(), nullptr)) { // through a link, to its file
        target = real;
        std::free(real);
    }
    AtomicFile out;
    if (!out.Open(target)) {
        r.error = out.Error();
        return r;
    }
    if (int err = WriteAll(out.File(), bytes, false); err != 0) {
        out.Fail(err);
        r.error = out.Error();
        return r;
    }
    // The file keeps its mode; it is on disk before the rename, and the rename after it: a
    // power loss leaves the old text or the new, never an empty file.
    if (!out.Commit()) {
        r.error = out.Error();
        return r;
    }
    r.status = SaveStatus::Saved;
    // Of `bytes` and not of `text`: the two differ when line ends or the byte order mark were put
    // back, and the next save would then meet a false conflict.
    r.version = VersionOf(bytes);
    return r;
}

} // namespace plinkfold::studio
