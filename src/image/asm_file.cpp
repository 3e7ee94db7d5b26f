#include "image/asm_file.h"

#include "base/chars.h"
#include "base/numbers.h"
#include "base/text.h"
#include "format/layout.h"

namespace plinkfold::image {

namespace {

// The text before a ';' comment.
std::string_view BeforeComment(std::string_view s) {
    size_t semi = s.find(';');
    return semi == std::string_view::npos ? s : s.substr(0, semi);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

// A number or a symbol. A name that is not a plain symbol (such as a wave named 4th) is
// still read as the symbol it names; its definition is where it is reported.
std::optional<Value> ParseValue(std::string_view s) {
    Value v;
    if (s.empty()) return std::nullopt;
    if (auto n = AsmNumber(s)) {
        v.number = n;
        return v;
    }
    if (s[0] == '$') return std::nullopt;
    for (char c : s)
        if (IsSpaceOrTab(c) || c == '(' || c == ')' || c == ',' || c == ':' || c == '=')
            return std::nullopt;
    v.symbol = std::string(s);
    return v;
}

// The symbol inside FUNC( ... ) when s has that form.
std::optional<std::string_view> FunctionArgument(std::string_view s, std::string_view func) {
    if (s.size() < func.size() + 2 || !EqualsNoCase(s.substr(0, func.size()), func)) return {};
    std::string_view rest = TrimBlanks(s.substr(func.size()));
    if (rest.size() < 2 || rest.front() != '(' || rest.back() != ')') return {};
    return TrimBlanks(rest.substr(1, rest.size() - 2));
}

std::vector<std::string_view> SplitOperands(std::string_view s) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        size_t comma = s.find(',', start);
        out.push_back(
            TrimBlanks(s.substr(start, comma == std::string_view::npos ? comma : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

class Parser {
  public:
    explicit Parser(AsmFile& f) : f_(f) {}

    void Line(std::string_view text, long lineNo) {
        lineNo_ = lineNo;
        std::string_view code = BeforeComment(text);
        if (TrimBlanks(code).empty()) return; // blank or comment line
        if (IsSpaceOrTab(code.front())) {
            Instruction(TrimBlanks(code));
            return;
        }
        Definition(code);
    }

  private:
    void AddProblem(ProblemKind kind, std::string message) {
        f_.problems.push_back({kind, f_.path, lineNo_, std::move(message)});
    }

    // A line that begins with a name: a label, an equate, or a label and a data line.
    void Definition(std::string_view code) {
        size_t colon = code.find(':');
        if (colon == std::string_view::npos) {
            size_t equals = code.find('=');
            if (equals == std::string_view::npos) {
                AddProblem(ProblemKind::Syntax, "a line that is no label, equate or data line: " +
                                                    Printable(TrimBlanks(code)));
                return;
            }
            Equate(TrimBlanks(code.substr(0, equals)), TrimBlanks(code.substr(equals + 1)));
            return;
        }
        std::string_view name = code.substr(0, colon);
        std::string_view rest = TrimBlanks(code.substr(colon + 1));
        if (!rest.empty() && rest.front() == '=') {
            Equate(name, TrimBlanks(rest.substr(1)));
            return;
        }
        CheckName(name);
        f_.labels.push_back({std::string(name), f_.size, lineNo_});
        if (!rest.empty()) Instruction(rest);
    }

    void Equate(std::string_view name, std::string_view valueText) {
        CheckName(name);
        auto value = ParseValue(valueText);
        if (!value) {
            AddProblem(ProblemKind::Syntax,
                       "equate " + Printable(name) +
                           " has no number or symbol: " + Printable(valueText));
            return;
        }
        f_.equates.push_back({std::string(name), *value, lineNo_, f_.size});
    }

    void CheckName(std::string_view name) {
        if (!IsPlainSymbol(name))
            AddProblem(ProblemKind::BadName,
                       "label \"" + Printable(name) + "\" is not a plain symbol");
    }

    void Instruction(std::string_view code) {
        size_t end = 0;
        while (end < code.size() && !IsSpaceOrTab(code[end]))
            ++end;
        std::string_view directive = code.substr(0, end);
        std::string_view operands = TrimBlanks(code.substr(end));
        bool word = EqualsNoCase(directive, ".dw");
        if (!word && !EqualsNoCase(directive, ".db")) {
            AddProblem(ProblemKind::Syntax, "unknown directive " + Printable(directive));
            return;
        }
        if (operands.empty()) {
            AddProblem(ProblemKind::Operand,
                       std::string(word ? ".dw" : ".db") + " without operand");
            return;
        }
        for (std::string_view op : SplitOperands(operands)) {
            if (word) {
                WordOperand(op);
            } else {
                ByteOperand(op);
            }
        }
        ++f_.countedLines;
    }

    void ByteOperand(std::string_view op) {
        DataItem item;
        item.offset = f_.size;
        item.line = lineNo_;
        if (auto sym = FunctionArgument(op, "LOW")) {
            item.kind = ItemKind::Low;
            item.value.symbol = std::string(*sym);
        } else if (auto hsym = FunctionArgument(op, "HIGH")) {
            item.kind = ItemKind::High;
            item.value.symbol = std::string(*hsym);
        } else if (auto n = AsmNumber(op)) {
            item.kind = ItemKind::Byte;
            if (*n > 0xFF)
                AddProblem(ProblemKind::Operand, ".db operand " + Printable(op) + " is not a byte");
            item.value.number = *n & 0xFF;
        } else {
            AddProblem(ProblemKind::Operand, ".db operand " + Printable(op) +
                                                 " is neither a byte nor a LOW/HIGH reference");
            item.value.number = 0;
        }
        f_.items.push_back(std::move(item));
        f_.size += 1;
    }

    void WordOperand(std::string_view op) {
        DataItem item;
        item.kind = ItemKind::Word;
        item.offset = f_.size;
        item.line = lineNo_;
        auto value = ParseValue(op);
        if (!value) {
            AddProblem(ProblemKind::Operand,
                       ".dw operand " + Printable(op) + " is neither a number nor a symbol");
            item.value.number = 0;
        } else {
            if (value->number && *value->number > 0xFFFF)
                AddProblem(ProblemKind::Operand, ".dw operand " + Printable(op) + " is not a word");
            item.value = *value;
        }
        f_.items.push_back(std::move(item));
        f_.size += 2;
    }

    AsmFile& f_;
    long lineNo_ = 0;
};

} // namespace

bool IsPlainSymbol(std::string_view name) {
    return !format::SymbolFault(name);
}

AsmFile ParseAsm(std::string_view text, const std::string& path) {
    AsmFile f;
    f.path = path;
    Parser p(f);
    long n = 0;
    for (std::string_view l : SplitLines(text))
        p.Line(l, ++n);
    return f;
}

AsmFile ReadAsmFile(const std::string& path) {
    return ReadAndParse<AsmFile>(path, ParseAsm);
}

} // namespace plinkfold::image
