#include "base/diagnostic.h"

#include <cerrno>

namespace plinkfold {

Console::~Console() {
    Flush();
}

void Console::Report(const Diagnostic& d) {
    // A warning is a line of its own; any other message that follows one that runs on
    // continues its line, and a position only starts a line.
    if (d.severity == Severity::Warning && !atLineStart_) Put("\n");
    if (positions_ && atLineStart_ && d.position)
        Put(Strprintf("%s:%ld:%ld: ", d.position->file.c_str(), d.position->line,
                      d.position->column));
    // In pieces: a message may quote a line of any length.
    if (d.severity == Severity::Warning && !d.warning.empty()) {
        Put("Warning: ");
        Put(d.text);
        Put(" [-W" + d.warning + "]\n");
    } else {
        Put(d.text);
        if (!d.runsOn) Put("\n");
    }
}

void Console::Put(std::string_view s) {
    if (s.empty()) return;
    if (capture_ != nullptr) {
        capture_->append(s);
    } else {
        errno = 0;
        if (std::fwrite(s.data(), 1, s.size(), out_) != s.size() && writeError_ == 0)
            writeError_ = errno != 0 ? errno : EIO;
    }
    atLineStart_ = s.back() == '\n';
}

void Console::Flush() {
    if (capture_ == nullptr) {
        errno = 0;
        if (std::fflush(out_) != 0 && writeError_ == 0) writeError_ = errno != 0 ? errno : EIO;
    }
}

std::string DiagnosticList::Text(bool positions) const {
    std::string out;
    Console console(&out);
    console.SetPositions(positions);
    for (const Diagnostic& d : items)
        console.Report(d);
    return out;
}

Diagnostic Reporter::Record(Severity severity, At at, std::string_view text) const {
    Diagnostic d;
    d.severity = severity;
    d.text = std::string(text);
    if (at != At::None && source_ != nullptr) {
        d.position = source_->CurrentPosition();
        if (d.position && at == At::Line) d.position->column = 1;
    }
    return d;
}

void Reporter::RunOn(Severity severity, At at, std::string_view text) {
    if (severity == Severity::Trace && !verbose_) return;
    Diagnostic d = Record(severity, at, text);
    d.runsOn = true;
    Report(std::move(d));
}

void Reporter::FileFailed(std::string_view text) {
    sink_.Report(Record(Severity::Error, At::None, text));
}

void Reporter::Note(std::string_view reason) {
    if (noWarnings_) return; // -w: the compiler's own messages only
    Report({Severity::Note, "Reason: " + std::string(reason), std::nullopt, {}});
}

std::optional<SourcePosition> Reporter::Here() const {
    return source_ != nullptr ? source_->CurrentPosition() : std::nullopt;
}

void Reporter::Warn(Warning w, std::string text, std::optional<SourcePosition> where) {
    if (!Wants(w)) return;
    Report({Severity::Warning, std::move(text), std::move(where), std::string(WarningName(w))});
}

void Reporter::WarnHere(Warning w, std::string text) {
    if (Wants(w)) Warn(w, std::move(text), Here());
}

void Reporter::WarnAtLine(Warning w, std::string text) {
    if (Wants(w)) Warn(w, std::move(text), LineStart());
}

std::optional<std::string> Reporter::WarningsAreErrors() const {
    // -Werror fails a file on any error as well: a value the compile replaced or skipped.
    if (warnings_.AllErrors() && (errors_ > 0 || errorWarning_)) return std::string("-Werror");
    if (errorWarning_) return "-Werror=" + std::string(WarningName(*errorWarning_));
    return std::nullopt;
}

std::optional<SourcePosition> Reporter::LineStart() const {
    auto at = Here();
    if (at) at->column = 1;
    return at;
}

void Reporter::Report(Diagnostic d) {
    if (limitPassed_) return;
    const bool limited = messageLimit_ > 0;
    bool isError = d.severity == Severity::Error;
    if (d.severity == Severity::Warning) {
        // A warning that is an error (-Werror, -Werror=NAME) counts as one, as in gcc.
        const auto w = WarningNamed(d.warning);
        if (w && warnings_.IsError(*w)) {
            isError = true;
            if (!errorWarning_) errorWarning_ = w;
        } else {
            // Past the limit, warnings are dropped: they change neither the status nor a file.
            if (++warningCount_ > messageLimit_ && limited) {
                if (!warningsDropped_)
                    sink_.Report(
                        {Severity::Warning,
                         Strprintf("Warning: More than %d warnings: the rest are not shown",
                                   messageLimit_),
                         std::nullopt,
                         {}});
                warningsDropped_ = true;
                return;
            }
        }
    }
    if (isError && ++errors_ > messageLimit_ && limited) {
        sink_.Report({Severity::Error,
                      Strprintf("Error: More than %d errors: stopping", messageLimit_),
                      std::nullopt,
                      {}});
        limitPassed_ = true;
        return;
    }
    sink_.Report(d);
}

} // namespace plinkfold
