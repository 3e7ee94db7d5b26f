// What the song image reader found wrong with the files it read.
#pragma once

#include <string>
#include <vector>

namespace plinkfold::image {

enum class ProblemKind {
    File,      // a file cannot be read, or an include line names no file
    Syntax,    // a line in none of the known forms
    Operand,   // a .db operand that is neither a byte nor a LOW/HIGH reference
    BadName,   // a defined label that is not a plain symbol
    Undefined, // a referenced symbol that no file defines
    Duplicate, // a symbol defined more than once
    Cycle,     // equates that refer to each other in a circle
    Size,      // a file holds more data than its bank page allows
};

const char* KindName(ProblemKind kind);

struct Problem {
    ProblemKind kind;
    std::string file; // the file the problem was found in ("" for the song as a whole)
    long line = 0;    // 1-based; 0 for the file as a whole
    std::string message;
    bool operator==(const Problem&) const = default;
};

// "file:line: kind: message" (the parts that are known).
std::string Describe(const Problem& p);
// The same, appended to `out`.
void DescribeTo(std::string& out, const Problem& p);

using Problems = std::vector<Problem>;

} // namespace plinkfold::image
