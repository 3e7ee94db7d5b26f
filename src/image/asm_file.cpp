/*
 * Turns assembler text made of labels, equates and .db/.dw lines into an AsmFile: one flat run of
 * data bytes, with labels, equates and references recorded by their offset in it. The parser takes
 * a line at a time and writes straight into the AsmFile it was given, so source order fixes the
 * offsets. References are left as zero bytes beside a record of the name they stand for; nothing
 * is resolved here. Faulty input becomes a recorded problem and parsing goes on.
 */
#include "image/asm_file.h"

#include <algorithm>
#include <iterator>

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

// A number or a symbol (`symbol` set). A name that is not a plain symbol (such as a wave
// named 4th) is still read as the symbol it names; its definition is where it is reported.
struct Value {
    int64_t number = 0;
    std::string_view symbol;
};
// The symbol is a view into the text passed in, so it must go through Keep() before the line
// buffer is reused.
std::optional<Value> ParseValue(std::string_view s) {
    Value v;
    if (s.empty()) return std::nullopt;
    if (auto n = AsmNumber(s)) {
        v.number = *n;
        return v;
    }
    // Text that starts with '$' but did not read as a number is a malformed number, not a symbol.
    if (s[0] == '$') return std::nullopt;
    for (char c : s)
        if (IsSpaceOrTab(c) || c == '(' || c == ')' || c == ',' || c == ':' || c == '=')
            return std::nullopt;
    v.symbol = s;
    return v;
}

// The symbol inside FUNC( ... ) when s has that form.
std::optional<std::string_view> FunctionArgument(std::string_view s, std::string_view func) {
    // The two extra characters are the parentheses. Blanks may stand before and inside them, so
    // "low ( song )" with LOW yields "song", while "LOWER" fails the parenthesis test below.
    if (s.size() < func.size() + 2 || !EqualsNoCase(s.substr(0, func.size()), func)) return {};
    std::string_view rest = TrimBlanks(s.substr(func.size()));
    if (rest.size() < 2 || rest.front() != '(' || rest.back() != ')') return {};
    return TrimBlanks(rest.substr(1, rest.size() - 2));
}

// Calls `each` with every comma-separated operand, blanks trimmed.
template <class Each> void ForEachOperand(std::string_view s, Each each) {
    // Empty operands are passed on too: "1,,2" makes three calls, the second with "", and an empty
    // text makes one call. Instruction() therefore tests for missing operands beforehand.
    size_t start = 0;
    for (;;) {
        size_t comma = s.find(',', start);
        each(TrimBlanks(s.substr(start, comma == std::string_view::npos ? comma : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
}

class Parser {
  public:
    explicit Parser(AsmFile& f) : f_(f) {}

    void Line(std::string_view text, long lineNo) {
        lineNo_ = lineNo;
        std::string_view code = BeforeComment(text);
        if (TrimBlanks(code).empty()) return; // blank or comment line
        // The first column decides: a leading blank marks an instruction, anything else a name
        // being defined. The test above ensures that code has a first character.
        if (IsSpaceOrTab(code.front())) {
            Instruction(TrimBlanks(code));
            return;
        }
        Definition(code);
    }

  private:
    void AddProblem(ProblemKind kind, std::string message) {
        f_.AddProblem({kind, f_.path, lineNo_, std::move(message)});
    }

    // A line that begins with a name: a label, an equate, or a label and a data line.
    void Definition(std::string_view code) {
        size_t colon = code.find(':');
        if (colon == std::string_view::npos) {
            size_t equals = code.find('=');
            if (equals == std::string_view::npos) {
                AddProblem(ProblemKind::Syntax,
                           PrintableIn("a line that is no label, equate or data line: ",
                                       TrimBlanks(code)));
                return;
            }
            Equate(TrimBlanks(code.substr(0, equals)), TrimBlanks(code.substr(equals + 1)));
            return;
        }
        std::string_view name = code.substr(0, colon);
        std::string_view rest = TrimBlanks(code.substr(colon + 1));
        // Both "NAME: = 5" and "NAME = 5" are equates; this branch takes the form with a colon.
        if (!rest.empty() && rest.front() == '=') {
            Equate(name, TrimBlanks(rest.substr(1)));
            return;
        }
        CheckName(name);
        // The offset is taken before the rest of the line is read, so a label points at the first
        // byte of data on its own line. A badly named label is reported and still recorded.
        f_.labels.push_back({f_.Keep(name), f_.Size(), static_cast<uint32_t>(lineNo_)});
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
        EquateDef e;
        e.name = f_.Keep(name);
        // An empty symbol is what tells a number from a name in a Value.
        if (value->symbol.empty()) {
            e.number = value->number;
        } else {
            e.symbol = f_.Keep(value->symbol);
        }
        e.line = static_cast<uint32_t>(lineNo_);
        e.offset = f_.Size();
        f_.equates.push_back(e);
    }

    void CheckName(std::string_view name) {
        if (!IsPlainSymbol(name))
            AddProblem(ProblemKind::BadName,
                       PrintableIn("label \"", name, "\" is not a plain symbol"));
    }

    void Instruction(std::string_view code) {
        size_t end = 0;
        while (end < code.size() && !IsSpaceOrTab(code[end]))
            ++end;
        std::string_view directive = code.substr(0, end);
        std::string_view operands = TrimBlanks(code.substr(end));
        bool word = EqualsNoCase(directive, ".dw");
        if (!word && !EqualsNoCase(directive, ".db")) {
            AddProblem(ProblemKind::Syntax, PrintableIn("unknown directive ", directive));
            return;
        }
        if (operands.empty()) {
            AddProblem(ProblemKind::Operand,
                       std::string(word ? ".dw" : ".db") + " without operand");
            return;
        }
        // The data line is opened before its operands add bytes, because LineOf() finds a line by
        // the offset where its data starts.
        f_.StartDataLine(lineNo_);
        ForEachOperand(operands, [&](std::string_view op) {
            if (word) {
                WordOperand(op);
            } else {
                ByteOperand(op);
            }
        });
        ++f_.countedLines;
    }

    void ByteOperand(std::string_view op) {
        if (auto sym = FunctionArgument(op, "LOW")) {
            f_.AddReference(ItemKind::Low, *sym);
        } else if (auto hsym = FunctionArgument(op, "HIGH")) {
            f_.AddReference(ItemKind::High, *hsym);
        } else if (auto n = AsmNumber(op)) {
            if (*n > 0xFF)
                AddProblem(ProblemKind::Operand, PrintableIn(".db operand ", op, " is not a byte"));
            // A value that is too large is reported and its low byte stored: $1FF leaves $FF. As
            // with the zero stored for an unreadable operand, each operand still takes one byte,
            // so the offsets of later labels do not shift.
            f_.AddByte(static_cast<uint8_t>(*n & 0xFF));
        } else {
            AddProblem(
                ProblemKind::Operand,
                PrintableIn(".db operand ", op, " is neither a byte nor a LOW/HIGH reference"));
            f_.AddByte(0);
        }
    }

    void WordOperand(std::string_view op) {
        auto value = ParseValue(op);
        if (!value) {
            AddProblem(ProblemKind::Operand,
                       PrintableIn(".dw operand ", op, " is neither a number nor a symbol"));
            // Two zero bytes keep the place of the unreadable word, for the sake of the offsets
            // after it.
            f_.AddWord(0);
        } else if (value->symbol.empty()) {
            if (value->number > 0xFFFF)
                AddProblem(ProblemKind::Operand, PrintableIn(".dw operand ", op, " is not a word"));
            f_.AddWord(static_cast<uint16_t>(value->number & 0xFFFF));
        } else {
            f_.AddReference(ItemKind::Word, value->symbol);
        }
    }

    AsmFile& f_;
    long lineNo_ = 0;
};

} // namespace

bool IsPlainSymbol(std::string_view name) {
    return !format::SymbolFault(name);
}

long AsmFile::LineOf(uint32_t offset) const {
    // Finds the first data line that starts beyond the offset; the one before it holds the byte.
    // With lines starting at 0, 16 and 32, offset 20 stops at 32 and steps back to 16. This needs
    // dataLines in rising offset order. The result is 0 for an offset before the first data line
    // or past the data.
    auto it = std::upper_bound(dataLines.begin(), dataLines.end(), offset,
                               [](uint32_t o, const DataLine& l) { return o < l.offset; });
    if (it == dataLines.begin() || offset >= Size()) return 0;
    return std::prev(it)->line;
}

void AsmFile::AddWord(uint16_t value) {
    // Low byte first: $8123 is stored as $23, $81.
    data.push_back(static_cast<uint8_t>(value & 0xFF));
    data.push_back(static_cast<uint8_t>(value >> 8));
}

NameRef AsmFile::Keep(std::string_view name) {
    // When the pool already ends with this text, that tail is shared, so LOW(x) followed by
    // HIGH(x) stores x once. The result is a position and a length instead of a view, since
    // appending may move the pool's memory.
    const std::string_view all(names);
    if (all.size() < name.size() || all.substr(all.size() - name.size()) != name)
        names.append(name);
    return {static_cast<uint32_t>(names.size() - name.size()), static_cast<uint32_t>(name.size())};
}

void AsmFile::AddReference(ItemKind kind, std::string_view name) {
    // Recorded before the placeholder is added, so the offset is that of the placeholder's first
    // byte. A word takes two bytes, LOW and HIGH one each.
    references.push_back({Size(), Keep(name), kind});
    if (kind == ItemKind::Word) {
        AddWord(0);
    } else {
        AddByte(0);
    }
}

void AsmFile::AddProblem(Problem p) {
    // Past the limit problems are only counted, which bounds the memory a badly broken file can
    // take.
    if (problems.size() < kKeptProblems) {
        problems.push_back(std::move(p));
    } else {
        ++problemsDropped;
    }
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
    if (!IsRegularFile(path)) return Unreadable<AsmFile>(path);
    UniqueFile in(std::fopen(path.c_str(), "rb"));
    if (!in) return Unreadable<AsmFile>(path);
    AsmFile f;
    f.path = path;
    Parser p(f);
    long n = 0;
    // Line by line through one buffer: what stays of a line is its statement.
    std::string line;
    char buf[1 << 16];
    size_t got = 0;
    // Hands over one complete line. A trailing carriage return is dropped, so files with CR LF
    // line ends parse like those with LF alone.
    auto take = [&] {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        p.Line(line, ++n);
        line.clear();
    };
    while ((got = std::fread(buf, 1, sizeof buf, in.get())) > 0) {
        std::string_view chunk(buf, got);
        for (size_t nl; (nl = chunk.find('\n')) != std::string_view::npos;
             chunk.remove_prefix(nl + 1)) {
            line.append(chunk.substr(0, nl));
            take();
        }
        // What follows the last newline of a chunk waits in the buffer and is joined with the
        // start of the next chunk.
        line.append(chunk);
    }
    // fread() returns 0 for an error as well as at the end of the file, so this check keeps a
    // partly read file from passing as a whole one.
    if (std::ferror(in.get()) != 0) return Unreadable<AsmFile>(path);
    // The last line may lack a newline and would otherwise be lost.
    if (!line.empty()) take();
    // The vectors have stopped growing, so their spare capacity can be given back.
    f.data.shrink_to_fit();
    f.references.shrink_to_fit();
    f.dataLines.shrink_to_fit();
    return f;
}

} // namespace plinkfold::image
