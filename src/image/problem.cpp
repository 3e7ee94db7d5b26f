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
    if (!p.file.empty()) {
        s += p.file;
        if (p.line > 0) {
            s += ':';
            s += std::to_string(p.line);
        }
        s += ": ";
    }
    s += KindName(p.kind);
    s += ": ";
    s += p.message;
    return s;
}

} // namespace plinkfold::image
