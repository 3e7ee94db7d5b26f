/*
 * Reads an init file, C code with assembler sections between #asm and #endasm, and collects the
 * labels, includes and symbol references those sections hold. ParseInit feeds a Parser one line at
 * a time, in order, because the section state, bank and origin carry over from line to line, and
 * each label and include records the bank and origin then in force. Faults become problems in the
 * same record and reading goes on; Finish must come after the last line to notice a section left
 * open.
 */
#include "image/init_file.h"

#include <optional>

#include "base/numbers.h"
#include "image/asm_file.h"

namespace plinkfold::image {

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The first blank-separated word and the rest.
std::pair<std::string_view, std::string_view> FirstWord(std::string_view s) {
    size_t end = 0;
    while (end < s.size() && !IsSpaceOrTab(s[end]))
        ++end;
    return {s.substr(0, end), TrimBlanks(s.substr(end))};
}

class Parser {
  public:
    explicit Parser(InitFile& f) : f_(f) {}

    void Line(std::string_view text, long lineNo) {
        lineNo_ = lineNo;
        std::string_view t = TrimBlanks(text);
        if (t == "#asm") {
            if (inAsm_) AddProblem(ProblemKind::Syntax, "#asm inside #asm");
            inAsm_ = true;
            return;
        }
        if (t == "#endasm") {
            if (!inAsm_) AddProblem(ProblemKind::Syntax, "#endasm without #asm");
            inAsm_ = false;
            return;
        }
        if (!inAsm_) return; // C code
        size_t semi = t.find(';');
        std::string_view code = TrimBlanks(semi == std::string_view::npos ? t : t.substr(0, semi));
        if (code.empty()) return;
        // Runs before the line is sorted by form, so references are collected whatever statement
        // they stand in.
        References(code);
        // Tests the raw text, since trimming has removed the indent from code: only a name
        // starting in the first column is a label. front() is valid because a line with code in it
        // is not empty.
        if (!IsSpaceOrTab(text.front()) && code.back() == ':') {
            std::string_view name = code.substr(0, code.size() - 1);
            if (!IsPlainSymbol(name))
                AddProblem(ProblemKind::BadName, "label is not a plain symbol");
            f_.labels.push_back({std::string(name), bank_, origin_, lineNo_});
            return;
        }
        // A bad .bank or .org leaves the previous value in force; directives other than these
        // three pass without a problem.
        auto [word, rest] = FirstWord(code);
        if (word == ".bank") {
            auto n = InitNumber(rest);
            if (!n) {
                AddProblem(ProblemKind::Syntax, ".bank without a bank number");
            } else {
                bank_ = static_cast<int32_t>(*n);
            }
        } else if (word == ".org") {
            auto n = InitNumber(rest);
            if (!n || *n > 0xFFFF) {
                AddProblem(ProblemKind::Syntax, ".org without an address");
            } else {
                origin_ = static_cast<uint32_t>(*n);
            }
        } else if (word == ".include") {
            // The size test keeps a lone quote from counting as both the opening and the closing
            // one.
            if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') {
                AddProblem(ProblemKind::Syntax, ".include without a quoted file name");
            } else {
                f_.includes.push_back(
                    {std::string(rest.substr(1, rest.size() - 2)), bank_, origin_, lineNo_});
            }
        }
    }

    void Finish() {
        if (inAsm_) AddProblem(ProblemKind::Syntax, "#asm without #endasm");
    }

  private:
    void AddProblem(ProblemKind kind, std::string message) {
        f_.problems.push_back({kind, f_.path, lineNo_, std::move(message)});
    }

    // Every LOW(x), HIGH(x) and BANK(x) on the line.
    void References(std::string_view code) {
        static constexpr std::pair<std::string_view, RefKind> kFuncs[] = {
            {"LOW(", RefKind::Low}, {"HIGH(", RefKind::High}, {"BANK(", RefKind::Bank}};
        for (size_t i = 0; i < code.size(); ++i) {
            for (const auto& [func, kind] : kFuncs) {
                if (!StartsWith(code.substr(i), func)) continue;
                size_t start = i + func.size();
                size_t close = code.find(')', start);
                if (close == std::string_view::npos) {
                    AddProblem(ProblemKind::Syntax, std::string(func) + " without ')'");
                    return;
                }
                f_.references.push_back(
                    {kind, std::string(TrimBlanks(code.substr(start, close - start))), lineNo_});
                // In .db LOW(song), HIGH(song) the first match is at 4 and its ')' at 12, so the
                // scan goes on from 13 and finds HIGH next.
                i = close;
                break;
            }
        }
    }

    InitFile& f_;
    long lineNo_ = 0;
    bool inAsm_ = false;
    int32_t bank_ = 0;
    uint32_t origin_ = 0;
};

} // namespace

InitFile ParseInit(std::string_view text, const std::string& path) {
    InitFile f;
    f.path = path;
    Parser p(f);
    long n = 0;
    for (std::string_view l : SplitLines(text))
        p.Line(l, ++n);
    p.Finish();
    return f;
}

InitFile ReadInitFile(const std::string& path) {
    return ReadAndParse<InitFile>(path, ParseInit);
}

} // namespace plinkfold::image
