// The language's commands and section keywords, one line each, as the hover and the
// completion show them.
#pragma once

#include <span>
#include <string_view>

namespace plinkfold::lsp {

struct CommandReference {
    std::string_view letters; // upper case: "V", "@E", "^PD"
    std::string_view syntax;  // as typed: "V n"
    std::string_view what;    // the one-line reference
    std::string_view range;   // the values the compiler accepts ("" when it takes none)
};

struct KeywordReference {
    std::string_view keyword; // ".TRACK"
    std::string_view what;
};

std::span<const CommandReference> Commands();
std::span<const KeywordReference> Keywords();
// The command of these letters (upper case), if there is one.
const CommandReference* CommandNamed(std::string_view letters);

} // namespace plinkfold::lsp
