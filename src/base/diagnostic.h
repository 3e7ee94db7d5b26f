// Diagnostics as data: every message of a run (progress, traces, errors, warnings) is a
// Diagnostic handed to one sink. The console renders them on standard output exactly as the
// program prints them; tests, the player and the studio collect them instead.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "base/warnings.h"

namespace plinkfold {

enum class Severity {
    Progress, // banner, "Processing ...", section start lines
    Trace,    // -v output
    Info,     // printed whatever -s says, but reports no problem (the page split)
    Error,    // a problem in the source or with a file
    Warning,  // a named warning
    Note,     // a line of ours after an error: the system's reason for it
};

// Where in the source a diagnostic points.
struct SourcePosition {
    std::string file;
    long line = 0;
    long column = 0; // 1-based
    bool operator==(const SourcePosition&) const = default;
};

struct Diagnostic {
    Severity severity = Severity::Error;
    // The text without its line end. For a named warning: the text alone, without "Warning: "
    // or its name; a warning without a name (the player's) is printed as its text.
    std::string text;
    std::optional<SourcePosition> position;
    std::string warning; // the name of a named warning
    // Printed without a line end, so that the next message goes on in its console line: the
    // value traces of a table line and the too-many messages of a value list.
    bool runsOn = false;
};

class DiagnosticSink {
  public:
    virtual ~DiagnosticSink() = default;
    virtual void Report(const Diagnostic& d) = 0;
};

// Renders diagnostics as console text: the text and its line end (none for one that runs on),
// with "FILE:LINE:COL: " before those that have a position when positions are on and the
// text starts a line. A warning always starts a line.
class Console : public DiagnosticSink {
  public:
    explicit Console(std::FILE* out = stdout) : out_(out) {}
    // Appends the text to `capture` instead of printing it.
    explicit Console(std::string* capture) : capture_(capture) {}
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    ~Console() override;

    void Report(const Diagnostic& d) override;
    void SetPositions(bool on) { positions_ = on; }
    // Sends what follows to another stream (standard error while a pipe takes the output).
    void SetStream(std::FILE* out) { out_ = out; }
    void Flush();
    // The system's error number of the first write that failed (a closed pipe: SIGPIPE is
    // ignored), 0 when none did.
    int WriteError() const { return writeError_; }

  private:
    void Put(std::string_view s);

    std::FILE* out_ = stdout;
    std::string* capture_ = nullptr;
    bool positions_ = false;
    bool atLineStart_ = true;
    int writeError_ = 0;
};

// Keeps every diagnostic, in order.
class DiagnosticList : public DiagnosticSink {
  public:
    void Report(const Diagnostic& d) override { items.push_back(d); }
    // The console text of all of them.
    std::string Text(bool positions = false) const;
    std::vector<Diagnostic> items;
};

// Where the parser stands, for diagnostics about the source.
// A position whose file name stays with its source: valid while the source reads that file.
struct SourcePlace {
    const std::string* file = nullptr; // null when no source line is being read
    long line = 0;
    long column = 0; // 1-based
    // Which of the source's files, counted as they were opened (an include read again is
    // another): two places of one serial name one file without comparing their names.
    uint32_t serial = 0;
};

// The position of a place, with a copy of its file's name; nullopt for no place.
inline std::optional<SourcePosition> PositionOf(const SourcePlace& place) {
    if (place.file == nullptr) return std::nullopt;
    return SourcePosition{*place.file, place.line, place.column};
}

class PositionSource {
  public:
    virtual ~PositionSource() = default;
    // The position of the character being read; nullopt when no source line is being read.
    virtual std::optional<SourcePosition> CurrentPosition() const = 0;
    // The same without a copy of the file's name.
    virtual SourcePlace CurrentPlace() const = 0;
};

// Where in the source a message of the compile points.
enum class At {
    None,   // a file or the run, no place in the source
    Line,   // the line being read, as a whole (column 1)
    Column, // the character being read
};

// How a compile run reports: it stamps each message with its kind and its place in the
// source and hands it to the sink; traces and progress lines are dropped as -v and -s say.
class Reporter {
  public:
    // At most `messageLimit` errors a file (0: no limit): the one after them ends the file
    // with a closing line, and LimitPassed() says so (the compile stops there). As many
    // warnings are shown; those past them are dropped with one closing line. The warnings
    // asked for, and `noWarnings` (-w) to drop every one.
    Reporter(DiagnosticSink& sink, bool verbose, bool silent, int messageLimit = 0,
             WarningSet warnings = {}, bool noWarnings = false)
        : sink_(sink), verbose_(verbose), silent_(silent), messageLimit_(messageLimit),
          warnings_(warnings), noWarnings_(noWarnings) {}

    void SetSource(const PositionSource* source) { source_ = source; }
    bool Verbose() const { return verbose_; }
    bool Silent() const { return silent_; }

    // The one entry point: counts errors and warnings against the limit and hands the
    // message to the sink. Nothing is reported after the error limit is passed.
    void Report(Diagnostic d);

    // Thin helpers, one record each. With arguments, `fmt` is a printf format; without, the
    // text itself. No text carries a line end.
    void Trace(std::string_view text) {
        if (verbose_) Report(Record(Severity::Trace, At::None, text));
    }
    template <class A0, class... A> void Trace(const char* fmt, const A0& a0, const A&... a) {
        if (verbose_) Trace(Strprintf(fmt, a0, a...));
    }
    // A progress line, left out under -s (or printed anyway when `evenWhenSilent`).
    void Progress(std::string_view text, bool evenWhenSilent = false) {
        if (!silent_ || evenWhenSilent) Report(Record(Severity::Progress, At::None, text));
    }
    void Info(std::string_view text) { Report(Record(Severity::Info, At::None, text)); }
    template <class A0, class... A> void Info(const char* fmt, const A0& a0, const A&... a) {
        Info(Strprintf(fmt, a0, a...));
    }
    // An error at the character being read.
    void Error(std::string_view text) { Report(Record(Severity::Error, At::Column, text)); }
    template <class A0, class... A> void Error(const char* fmt, const A0& a0, const A&... a) {
        Error(Strprintf(fmt, a0, a...));
    }
    // An error about the current line as a whole.
    void LineError(std::string_view text) { Report(Record(Severity::Error, At::Line, text)); }
    template <class A0, class... A> void LineError(const char* fmt, const A0& a0, const A&... a) {
        LineError(Strprintf(fmt, a0, a...));
    }
    // An error about a file or the run, not about a place in the source.
    void RunError(std::string_view text) { Report(Record(Severity::Error, At::None, text)); }
    template <class A0, class... A> void RunError(const char* fmt, const A0& a0, const A&... a) {
        RunError(Strprintf(fmt, a0, a...));
    }
    // A message that runs on into the next one's console line (a trace only under -v).
    void RunOn(Severity severity, At at, std::string_view text);
    // The last line of a failed file: never counted, never dropped, whatever the limit.
    void FileFailed(std::string_view text);

    // The system's reason for the error just reported.
    void Note(std::string_view reason);

    // A named warning, where given; dropped when that warning is off or under -w.
    bool Wants(Warning w) const { return warnings_.Has(w); }
    // -w: the compiler's own console text only, as it was before any warning.
    bool CompilerTextOnly() const { return noWarnings_; }
    void Warn(Warning w, std::string text, std::optional<SourcePosition> where);
    // The same at the character being read, or at the start of the current line.
    void WarnHere(Warning w, std::string text);
    void WarnAtLine(Warning w, std::string text);
    // Where the parser stands (the character being read), if a source is being read.
    std::optional<SourcePosition> Here() const;
    // The same as a place, which copies no name: valid while the source reads that line.
    SourcePlace HerePlace() const {
        return source_ != nullptr ? source_->CurrentPlace() : SourcePlace{};
    }
    // The start (column 1) of the line the parser stands in.
    std::optional<SourcePosition> LineStart() const;

    // Errors and warnings reported so far (those past the limits counted too).
    int ProblemList() const { return errors_ + warningCount_; }
    // The file reported more errors than the limit: its compile stops.
    bool LimitPassed() const { return limitPassed_; }
    // -Werror and -Werror=NAME: whether the file fails on what it reported, and the option
    // that makes it fail.
    std::optional<std::string> WarningsAreErrors() const;

  private:
    Diagnostic Record(Severity severity, At at, std::string_view text) const;

    DiagnosticSink& sink_;
    const PositionSource* source_ = nullptr;
    bool verbose_;
    bool silent_;
    int messageLimit_;
    WarningSet warnings_;
    bool noWarnings_ = false;
    int errors_ = 0;       // errors, and warnings that are errors (-Werror...)
    int warningCount_ = 0; // the other warnings
    bool limitPassed_ = false;
    bool warningsDropped_ = false;
    std::optional<Warning> errorWarning_; // the first warning reported that is an error
};

} // namespace plinkfold
