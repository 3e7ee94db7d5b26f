/*
 * Turns a problem record into one line of text. DescribeTo does the work by appending to the
 * caller's string, and Describe is the same with an empty string to start from.
 */
#include "image/problem.h"

namespace plinkfold::image {

const char* KindName(ProblemKind kind) {
    switch (kind) {
    case ProblemKind::File:
        return "file";
    case ProblemKind::Syntax:
        return "syntax";
    case ProblemKind::Operand:
        return "operand";
    case ProblemKind::BadName:
        return "bad name";
    case ProblemKind::Undefined:
        return "undefined";
    case ProblemKind::Duplicate:
        return "duplicate";
    case ProblemKind::Cycle:
        return "cycle";
    case ProblemKind::Size:
        return "size";
    }
    return "?";
}

std::string Describe(const Problem& p) {
    std::string s;
    DescribeTo(s, p);
    return s;
}

void DescribeTo(std::string& out, const Problem& p) {
    const std::string number = p.line > 0 ? std::to_string(p.line) : std::string();
    const std::string_view kind = KindName(p.kind);
    // The 5 is the most the separators take, one ':' and two ': ', as in "a.c:12: syntax: text".
    out.reserve(out.size() + p.file.size() + number.size() + kind.size() + p.message.size() + 5);
    // Without a file name the line number is left out too, even when it is set.
    if (!p.file.empty()) {
        out += p.file;
        if (p.line > 0) {
            out += ':';
            out += number;
        }
        out += ": ";
    }
    out += kind;
    out += ": ";
    out += p.message;
}

} // namespace plinkfold::image
