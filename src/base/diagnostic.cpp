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
    // A position only starts a line: a message that runs on from one without a line end
    // continues that line.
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

void Reporter::emit(Severity severity, std::string_view text, bool addLineEnd, Anchor anchor) {
    Diagnostic d;
    d.severity = severity;
    d.text = std::string(text);
    if (addLineEnd) d.text += '\n';
    if (anchor != Anchor::None && source_ != nullptr) {
        d.position = source_->sourcePosition();
        if (d.position && anchor == Anchor::Line) d.position->column = 1;
    }
    sink_.report(d);
}

} // namespace plinkfold
