#include "base/diagnostic.h"

namespace plinkfold {

Console::~Console() {
    Flush();
}

std::string Console::Render(const Diagnostic& d, bool positions) {
    std::string s;
    if (positions && d.position)
        s = Strprintf("%s:%ld:%ld: ", d.position->file.c_str(), d.position->line,
                      d.position->column);
    if (d.severity == Severity::Warning && !d.warning.empty()) {
        s += "Warning: " + d.text + " [-W" + d.warning + "]\n";
    } else {
        s += d.text;
    }
    return s;
}

void Console::Report(const Diagnostic& d) {
    // A warning is a line of its own; any other message that runs on from one without a line
    // end continues that line, and a position only starts a line.
    if (d.severity == Severity::Warning && !atLineStart_) Put("\n");
    Put(Render(d, positions_ && atLineStart_));
}

void Console::Put(std::string_view s) {
    if (s.empty()) return;
    if (capture_ != nullptr) {
        capture_->append(s);
    } else {
        std::fwrite(s.data(), 1, s.size(), out_);
    }
    atLineStart_ = s.back() == '\n';
}

void Console::Flush() {
    if (capture_ == nullptr) std::fflush(out_);
}

std::string DiagnosticList::Text(bool positions) const {
    std::string out;
    Console console(&out);
    console.SetPositions(positions);
    for (const Diagnostic& d : items)
        console.Report(d);
    return out;
}

void Reporter::Note(std::string_view reason) {
    if (noWarnings_) return; // -w: the compiler's own messages only
    Emit({Severity::Note, "Reason: " + std::string(reason) + "\n", std::nullopt, {}});
}

std::optional<SourcePosition> Reporter::Here() const {
    return source_ != nullptr ? source_->CurrentPosition() : std::nullopt;
}

void Reporter::Warn(Warning w, std::string text, std::optional<SourcePosition> where) {
    if (!Wants(w)) return;
    if (warnings_.IsError(w) && !errorWarning_) errorWarning_ = w;
    Emit({Severity::Warning, std::move(text), std::move(where), std::string(WarningName(w))});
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

void Reporter::Emit(const Diagnostic& d) {
    if (d.severity == Severity::Error || d.severity == Severity::Warning) {
        if (d.severity == Severity::Error) ++errors_;
        if (++problems_ == messageLimit_ + 1 && messageLimit_ > 0) {
            sink_.Report({Severity::Error,
                          Strprintf("Error: More than %d messages: stopping\n", messageLimit_),
                          std::nullopt,
                          {}});
            throw StopCompile{StopCompile::Reason::FileFailed};
        }
    }
    sink_.Report(d);
}

void Reporter::Emit(Severity severity, std::string_view text, bool addLineEnd, Anchor anchor) {
    Diagnostic d;
    d.severity = severity;
    d.text = std::string(text);
    if (addLineEnd) d.text += '\n';
    if (anchor != Anchor::None && source_ != nullptr) {
        d.position = source_->CurrentPosition();
        if (d.position && anchor == Anchor::Line) d.position->column = 1;
    }
    Emit(d);
}

} // namespace plinkfold
