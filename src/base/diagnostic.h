// Diagnostics as data: every message of a run (progress, traces, errors, warnings) is a
// Diagnostic handed to one sink. The console renders them on standard output exactly as the
// program prints them; tests, the player and the studio collect them instead.
#pragma once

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

// The compile run of the current file cannot go on: an output file cannot be opened or
// written, or the file reported more messages than its limit (the file fails); or the output
// passed two pages (the program stops). The message has been reported.
struct StopCompile {
    enum class Reason { FileFailed, OutputLimit };
    Reason reason;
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
    // The text as printed, with its line end when it has one (a few messages have none and
    // run on into the next). For a named warning: the text alone, without "Warning: " or its
    // name; a warning without a name (the player's) is printed as its text.
    std::string text;
    std::optional<SourcePosition> position;
    std::string warning; // the name of a named warning
};

class DiagnosticSink {
  public:
    virtual ~DiagnosticSink() = default;
    virtual void Report(const Diagnostic& d) = 0;
};

// Renders diagnostics as console text: the text itself, with "FILE:LINE:COL: " before those
// that have a position when positions are on and the text starts a line.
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

    // The text of one diagnostic as the console prints it at the start of a line.
    static std::string Render(const Diagnostic& d, bool positions);

  private:
    void Put(std::string_view s);

    std::FILE* out_ = stdout;
    std::string* capture_ = nullptr;
    bool positions_ = false;
    bool atLineStart_ = true;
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
class PositionSource {
  public:
    virtual ~PositionSource() = default;
    // The position of the character being read; nullopt when no source line is being read.
    virtual std::optional<SourcePosition> CurrentPosition() const = 0;
};

// How a compile run reports: it stamps each message with its kind and its place in the
// source and hands it to the sink; traces and progress lines are dropped as -v and -s say.
class Reporter {
  public:
    // At most `messageLimit` errors and warnings a file (0: no limit); the one after them
    // ends the file with a closing line.
    // The warnings asked for, and `noWarnings` (-w) to drop every one.
    Reporter(DiagnosticSink& sink, bool verbose, bool silent, int messageLimit = 0,
             WarningSet warnings = {}, bool noWarnings = false)
        : sink_(sink), verbose_(verbose), silent_(silent), messageLimit_(messageLimit),
          warnings_(warnings), noWarnings_(noWarnings) {}

    void SetSource(const PositionSource* source) { source_ = source; }
    bool Verbose() const { return verbose_; }
    bool Silent() const { return silent_; }

    // Messages quoted without a line end get one (trace, error, ...); the *f forms take a
    // printf format that carries its own.
    void Trace(std::string_view line) {
        if (verbose_) Emit(Severity::Trace, line, true, Anchor::None);
    }
    template <class... A> void Tracef(const char* fmt, A... a) {
        if (verbose_) Emit(Severity::Trace, Strprintf(fmt, a...), false, Anchor::None);
    }
    // A progress line, left out under -s (or printed anyway when `evenWhenSilent`).
    void Progress(std::string_view line, bool evenWhenSilent = false) {
        if (!silent_ || evenWhenSilent) Emit(Severity::Progress, line, true, Anchor::None);
    }
    void ProgressText(std::string_view text, bool evenWhenSilent = false) {
        if (!silent_ || evenWhenSilent) Emit(Severity::Progress, text, false, Anchor::None);
    }
    void Info(std::string_view line) { Emit(Severity::Info, line, true, Anchor::None); }
    template <class... A> void Infof(const char* fmt, A... a) {
        Emit(Severity::Info, Strprintf(fmt, a...), false, Anchor::None);
    }
    // An error at the character being read.
    void Error(std::string_view line) { Emit(Severity::Error, line, true, Anchor::Column); }
    template <class... A> void Errorf(const char* fmt, A... a) {
        Emit(Severity::Error, Strprintf(fmt, a...), false, Anchor::Column);
    }
    void ErrorText(std::string_view text) { Emit(Severity::Error, text, false, Anchor::Column); }
    // An error about the current line as a whole.
    void LineError(std::string_view line) { Emit(Severity::Error, line, true, Anchor::Line); }
    template <class... A> void LineErrorf(const char* fmt, A... a) {
        Emit(Severity::Error, Strprintf(fmt, a...), false, Anchor::Line);
    }
    void LineErrorText(std::string_view text) { Emit(Severity::Error, text, false, Anchor::Line); }
    // An error about a file or the run, not about a place in the source.
    void RunError(std::string_view line) { Emit(Severity::Error, line, true, Anchor::None); }
    template <class... A> void RunErrorf(const char* fmt, A... a) {
        Emit(Severity::Error, Strprintf(fmt, a...), false, Anchor::None);
    }

    // The system's reason for the error just reported.
    void Note(std::string_view reason);

    // A named warning, where given; dropped when that warning is off or under -w.
    bool Wants(Warning w) const { return warnings_.Has(w); }
    void Warn(Warning w, std::string text, std::optional<SourcePosition> where);
    // The same at the character being read, or at the start of the current line.
    void WarnHere(Warning w, std::string text);
    void WarnAtLine(Warning w, std::string text);
    // Where the parser stands (the character being read), if a source is being read.
    std::optional<SourcePosition> Here() const;
    // The start (column 1) of the line the parser stands in.
    std::optional<SourcePosition> LineStart() const;

    void Emit(const Diagnostic& d);
    // Errors and warnings reported so far.
    int ProblemList() const { return problems_; }
    // -Werror and -Werror=NAME: whether the file fails on what it reported, and the option
    // that makes it fail.
    std::optional<std::string> WarningsAreErrors() const;

  private:
    enum class Anchor { None, Line, Column };
    void Emit(Severity severity, std::string_view text, bool addLineEnd, Anchor anchor);

    DiagnosticSink& sink_;
    const PositionSource* source_ = nullptr;
    bool verbose_;
    bool silent_;
    int messageLimit_;
    WarningSet warnings_;
    bool noWarnings_ = false;
    int problems_ = 0;
    int errors_ = 0;
    std::optional<Warning> errorWarning_; // the first warning reported that is an error
};

} // namespace plinkfold
