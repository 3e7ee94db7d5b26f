#include "image/asm_file.h"

#include "base/text.h"
#include "format/layout.h"

namespace plinkfold::image {

namespace {

constexpr int64_t kMaxNumber = 0xFFFFFFFF;

bool isDec(char c) {
    return c >= '0' && c <= '9';
}
bool isHex(char c) {
    return isDec(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hexValue(char c) {
    if (isDec(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// The text before a ';' comment.
std::string_view beforeComment(std::string_view s) {
    size_t semi = s.find(';');
    return semi == std::string_view::npos ? s : s.substr(0, semi);
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

// A number: $ followed by hex digits, or decimal digits; nothing may follow.
std::optional<int64_t> parseNumber(std::string_view s) {
    if (s.empty()) return std::nullopt;
    int64_t v = 0;
    if (s[0] == '$') {
        s.remove_prefix(1);
        if (s.empty()) return std::nullopt;
        for (char c : s) {
            if (!isHex(c)) return std::nullopt;
            v = v * 16 + hexValue(c);
            if (v > kMaxNumber) return std::nullopt;
        }
        return v;
    }
    for (char c : s) {
        if (!isDec(c)) return std::nullopt;
        v = v * 10 + (c - '0');
        if (v > kMaxNumber) return std::nullopt;
    }
    return v;
}

// A number or a symbol. A name that is not a plain symbol (such as a wave named 4th) is
// still read as the symbol it names; its definition is where it is reported.
std::optional<Value> parseValue(std::string_view s) {
    Value v;
    if (s.empty()) return std::nullopt;
    if (auto n = parseNumber(s)) {
        v.number = n;
        return v;
    }
    if (s[0] == '$') return std::nullopt;
    for (char c : s)
        if (isSpaceOrTab(c) || c == '(' || c == ')' || c == ',' || c == ':' || c == '=')
            return std::nullopt;
    v.symbol = std::string(s);
    return v;
}

// The symbol inside FUNC( ... ) when s has that form.
std::optional<std::string_view> functionArgument(std::string_view s, std::string_view func) {
    if (s.size() < func.size() + 2 || !equalsNoCase(s.substr(0, func.size()), func)) return {};
    std::string_view rest = trimBlanks(s.substr(func.size()));
    if (rest.size() < 2 || rest.front() != '(' || rest.back() != ')') return {};
    return trimBlanks(rest.substr(1, rest.size() - 2));
}

std::vector<std::string_view> splitOperands(std::string_view s) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        size_t comma = s.find(',', start);
        out.push_back(
            trimBlanks(s.substr(start, comma == std::string_view::npos ? comma : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

class Parser {
  public:
    explicit Parser(AsmFile& f) : f_(f) {}

    void line(std::string_view text, long lineNo) {
        lineNo_ = lineNo;
        std::string_view code = beforeComment(text);
        if (trimBlanks(code).empty()) return; // blank or comment line
        if (isSpaceOrTab(code.front())) {
            instruction(trimBlanks(code));
            return;
        }
        definition(code);
    }

  private:
    void problem(ProblemKind kind, std::string message) {
        f_.problems.push_back({kind, f_.path, lineNo_, std::move(message)});
    }

    // A line that begins with a name: a label, an equate, or a label and a data line.
    void definition(std::string_view code) {
        size_t colon = code.find(':');
        if (colon == std::string_view::npos) {
            size_t equals = code.find('=');
            if (equals == std::string_view::npos) {
                problem(ProblemKind::Syntax, "a line that is no label, equate or data line: " +
                                                 printable(trimBlanks(code)));
                return;
            }
            equate(trimBlanks(code.substr(0, equals)), trimBlanks(code.substr(equals + 1)));
            return;
        }
        std::string_view name = code.substr(0, colon);
        std::string_view rest = trimBlanks(code.substr(colon + 1));
        if (!rest.empty() && rest.front() == '=') {
            equate(name, trimBlanks(rest.substr(1)));
            return;
        }
        checkName(name);
        f_.labels.push_back({std::string(name), f_.size, lineNo_});
        if (!rest.empty()) instruction(rest);
    }

    void equate(std::string_view name, std::string_view valueText) {
        checkName(name);
        auto value = parseValue(valueText);
        if (!value) {
            problem(ProblemKind::Syntax, "equate " + printable(name) +
                                             " has no number or symbol: " + printable(valueText));
            return;
        }
        f_.equates.push_back({std::string(name), *value, lineNo_, f_.size});
    }

    void checkName(std::string_view name) {
        if (!isPlainSymbol(name))
            problem(ProblemKind::BadName,
                    "label \"" + printable(name) + "\" is not a plain symbol");
    }

    void instruction(std::string_view code) {
        size_t end = 0;
        while (end < code.size() && !isSpaceOrTab(code[end]))
            ++end;
        std::string_view directive = code.substr(0, end);
        std::string_view operands = trimBlanks(code.substr(end));
        bool word = equalsNoCase(directive, ".dw");
        if (!word && !equalsNoCase(directive, ".db")) {
            problem(ProblemKind::Syntax, "unknown directive " + printable(directive));
            return;
        }
        if (operands.empty()) {
            problem(ProblemKind::Operand, std::string(word ? ".dw" : ".db") + " without operand");
            return;
        }
        for (std::string_view op : splitOperands(operands)) {
            if (word) {
                wordOperand(op);
            } else {
                byteOperand(op);
            }
        }
        ++f_.countedLines;
    }

    void byteOperand(std::string_view op) {
        DataItem item;
        item.offset = f_.size;
        item.line = lineNo_;
        if (auto sym = functionArgument(op, "LOW")) {
            item.kind = ItemKind::Low;
            item.value.symbol = std::string(*sym);
        } else if (auto hsym = functionArgument(op, "HIGH")) {
            item.kind = ItemKind::High;
            item.value.symbol = std::string(*hsym);
        } else if (auto n = parseNumber(op)) {
            item.kind = ItemKind::Byte;
            if (*n > 0xFF)
                problem(ProblemKind::Operand, ".db operand " + printable(op) + " is not a byte");
            item.value.number = *n & 0xFF;
        } else {
            problem(ProblemKind::Operand,
                    ".db operand " + printable(op) + " is neither a byte nor a LOW/HIGH reference");
            item.value.number = 0;
        }
        f_.items.push_back(std::move(item));
        f_.size += 1;
    }

    void wordOperand(std::string_view op) {
        DataItem item;
        item.kind = ItemKind::Word;
        item.offset = f_.size;
        item.line = lineNo_;
        auto value = parseValue(op);
        if (!value) {
            problem(ProblemKind::Operand,
                    ".dw operand " + printable(op) + " is neither a number nor a symbol");
            item.value.number = 0;
        } else {
            if (value->number && *value->number > 0xFFFF)
                problem(ProblemKind::Operand, ".dw operand " + printable(op) + " is not a word");
            item.value = *value;
        }
        f_.items.push_back(std::move(item));
        f_.size += 2;
    }

    AsmFile& f_;
    long lineNo_ = 0;
};

} // namespace

bool isPlainSymbol(std::string_view name) {
    return !format::symbolFault(name);
}

AsmFile parseAsm(std::string_view text, const std::string& path) {
    AsmFile f;
    f.path = path;
    Parser p(f);
    long n = 0;
    for (std::string_view l : splitLines(text))
        p.line(l, ++n);
    return f;
}

AsmFile readAsmFile(const std::string& path) {
    return readAndParse<AsmFile>(path, parseAsm);
}

} // namespace plinkfold::image
