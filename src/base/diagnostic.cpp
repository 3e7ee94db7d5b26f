#include "base/diagnostic.h"

namespace plinkfold {

Console::~Console() {
    flush();
}

std::string Console::render(const Diagnostic& d, bool positions) {
    std::string s;
    if (positions && d.position)
        s = strprintf("%s:%ld:%ld: ", d.position->file.c_str(), d.position->line,
                      d.position->column);
    if (d.severity == Severity::Warning && !d.warning.empty()) {
        s += "Warning: " + d.text + " [-W" + d.warning + "]\n";
    } else {
        s += d.text;
    }
    return s;
}

void Console::report(const Diagnostic& d) {
    // A warning is a line of its own; any other message that runs on from one without a line
    // end continues that line, and a position only starts a line.
    if (d.severity == Severity::Warning && !atLineStart_) put("\n");
    put(render(d, positions_ && atLineStart_));
}

void Console::put(std::string_view s) {
    if (s.empty()) return;
    if (capture_ != nullptr) {
        capture_->append(s);
    } else {
        std::fwrite(s.data(), 1, s.size(), out_);
    }
    atLineStart_ = s.back() == '\n';
}

void Console::flush() {
    if (capture_ == nullptr) std::fflush(out_);
}

std::string DiagnosticList::text(bool positions) const {
    std::string out;
    Console console(&out);
    console.setPositions(positions);
    for (const Diagnostic& d : items)
        console.report(d);
    return out;
}

void Reporter::note(std::string_view reason) {
    if (noWarnings_) return; // -w: the compiler's own messages only
    emit({Severity::Note, "Reason: " + std::string(reason) + "\n", std::nullopt, {}});
}

std::optional<SourcePosition> Reporter::here() const {
    return source_ != nullptr ? source_->sourcePosition() : std::nullopt;
}

void Reporter::warn(Warning w, std::string text, std::optional<SourcePosition> where) {
    if (!wants(w)) return;
    emit({Severity::Warning, std::move(text), std::move(where), std::string(warningName(w))});
}

void Reporter::warnHere(Warning w, std::string text) {
    if (wants(w)) warn(w, std::move(text), here());
}

void Reporter::warnAtLine(Warning w, std::string text) {
    if (wants(w)) warn(w, std::move(text), lineStart());
}

std::optional<SourcePosition> Reporter::lineStart() const {
    auto at = here();
    if (at) at->column = 1;
    return at;
}

void Reporter::emit(const Diagnostic& d) {
    if (d.severity == Severity::Error || d.severity == Severity::Warning) {
        if (++problems_ == messageLimit_ + 1 && messageLimit_ > 0) {
            sink_.report({Severity::Error,
                          strprintf("Error: More than %d messages: stopping\n", messageLimit_),
                          std::nullopt,
                          {}});
            throw StopCompile{StopCompile::Reason::FileFailed};
        }
    }
    sink_.report(d);
}

void Reporter::emit(Severity severity, std::string_view text, bool addLineEnd, Anchor anchor) {
    Diagnostic d;
    d.severity = severity;
    d.text = std::string(text);
    if (addLineEnd) d.text += '\n';
    if (anchor != Anchor::None && source_ != nullptr) {
        d.position = source_->sourcePosition();
        if (d.position && anchor == Anchor::Line) d.position->column = 1;
    }
    emit(d);
}

} // namespace plinkfold
