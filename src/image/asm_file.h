// One assembler file as the compiler writes it, read into its statements: label
// definitions, equates and data lines, with their offsets in the file's data.
//
// The forms read (blanks are spaces or tabs; a ';' starts a comment):
//   NAME:                      a label at the current offset
//   NAME:  = VALUE             an equate (also NAME = VALUE)
//   NAME:  .db ...             a label followed by a data line
//          .db OPERAND[, ...]  one byte per operand: $hh, a decimal byte, LOW(sym), HIGH(sym)
//          .dw OPERAND[, ...]  two bytes per operand, low byte first: a number or a symbol
// VALUE is a number ($hex or decimal) or a symbol.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "base/text.h"
#include "image/problem.h"

namespace plinkfold::image {

// A number or a symbol, as written after '=' or in a .dw or LOW/HIGH operand.
struct Value {
    std::optional<int64_t> number; // set for a number
    std::string symbol;            // set for a symbol
    bool IsNumber() const { return number.has_value(); }
    bool operator==(const Value&) const = default;
};

struct LabelDef {
    std::string name;
    uint32_t offset = 0; // data bytes before the label in its file
    long line = 0;
    bool operator==(const LabelDef&) const = default;
};

struct EquateDef {
    std::string name;
    Value value;
    long line = 0;
    uint32_t offset = 0; // data bytes before the equate line in its file
    bool operator==(const EquateDef&) const = default;
};

enum class ItemKind {
    Byte, // one byte, value given
    Low,  // one byte, the low byte of a symbol's value
    High, // one byte, the high byte of a symbol's value
    Word, // two bytes, low byte first, of a number or a symbol's value
};

struct DataItem {
    ItemKind kind = ItemKind::Byte;
    Value value;         // Byte: the number; Low/High: the symbol; Word: either
    uint32_t offset = 0; // position of its first byte in the file's data
    long line = 0;
    uint32_t size() const { return kind == ItemKind::Word ? 2 : 1; }
    bool operator==(const DataItem&) const = default;
};

struct AsmFile {
    std::string path;
    std::vector<LabelDef> labels;
    std::vector<EquateDef> equates;
    std::vector<DataItem> items;
    uint32_t size = 0;         // assembled data bytes
    uint32_t countedLines = 0; // data lines as the compiler counts them (.db and .dw: one each)
    Problems problems;         // File, Syntax, Operand and BadName problems
    bool operator==(const AsmFile&) const = default;
};

// Reads the text of one assembler file; `path` names it in problems.
AsmFile ParseAsm(std::string_view text, const std::string& path);

// Reads the file at `path`; a file that cannot be read gives a File problem.
AsmFile ReadAsmFile(const std::string& path);

// A symbol the target's assembler takes (format::symbolFault).
bool IsPlainSymbol(std::string_view name);

// Reads the file at `path` and parses it with `parse(text, path)`; a file that cannot be
// read gives a record holding one File problem.
template <class File, class Parse> File ReadAndParse(const std::string& path, Parse parse) {
    auto text = ReadWholeFile(path);
    if (!text) {
        File f;
        f.path = path;
        f.problems.push_back({ProblemKind::File, path, 0, "cannot be read"});
        return f;
    }
    return parse(*text, path);
}

} // namespace plinkfold::image
