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

// A name in AsmFile::names.
struct NameRef {
    uint32_t at = 0, size = 0;
    bool operator==(const NameRef&) const = default;
};

struct LabelDef {
    NameRef name;
    uint32_t offset = 0; // data bytes before the label in its file
    uint32_t line = 0;
    bool operator==(const LabelDef&) const = default;
};

// NAME = VALUE: a number, or a symbol.
struct EquateDef {
    NameRef name;
    NameRef symbol; // empty for a number
    int64_t number = 0;
    uint32_t line = 0;
    uint32_t offset = 0; // data bytes before the equate line in its file
    bool IsNumber() const { return symbol.size == 0; }
    bool operator==(const EquateDef&) const = default;
};

enum class ItemKind : uint8_t {
    Byte, // one byte, value given
    Low,  // one byte, the low byte of a symbol's value
    High, // one byte, the high byte of a symbol's value
    Word, // two bytes, low byte first, of a number or a symbol's value
};

// A byte or word of the data that a symbol's value fills in when the files are linked.
struct Reference {
    uint32_t offset = 0;            // its first byte in the file's data
    NameRef name;                   // its symbol
    ItemKind kind = ItemKind::Word; // Low, High or Word
    uint32_t size() const { return kind == ItemKind::Word ? 2 : 1; }
    bool operator==(const Reference&) const = default;
};

// A .db or .dw line: where its bytes begin in the file's data, and its line.
struct DataLine {
    uint32_t offset = 0;
    uint32_t line = 0;
    bool operator==(const DataLine&) const = default;
};

// The problems a file keeps in full: the first ones (far more than any report shows); the
// rest are counted.
inline constexpr size_t kKeptProblems = 100;

// The statements of a file, compact: a file of any shape costs a small multiple of its size.
// Numbers are assembled into `data` as they are read; a symbol's byte or word is a reference
// filled in by the link.
struct AsmFile {
    std::string path;
    std::vector<LabelDef> labels;
    std::vector<EquateDef> equates;
    std::vector<uint8_t> data;         // the assembled bytes, 0 where a reference goes
    std::vector<Reference> references; // by offset
    std::vector<DataLine> dataLines;   // by offset, each holding at least one byte
    std::string names;                 // the names defined and referred to, end to end
    uint32_t countedLines = 0;  // data lines as the compiler counts them (.db and .dw: one each)
    Problems problems;          // File, Syntax, Operand and BadName problems
    size_t problemsDropped = 0; // problems past the first kKeptProblems
    bool operator==(const AsmFile&) const = default;

    std::string_view Name(NameRef r) const { return std::string_view(names).substr(r.at, r.size); }
    // The assembled data bytes.
    uint32_t Size() const { return static_cast<uint32_t>(data.size()); }
    // Keeps a name in `names`; one that `names` ends with is not kept again (tables name one
    // symbol in LOW and HIGH pairs).
    NameRef Keep(std::string_view name);
    // The line of the data byte at `offset` (0 where there is none).
    long LineOf(uint32_t offset) const;
    // Appends a data line holding the bytes that follow.
    void StartDataLine(long line) { dataLines.push_back({Size(), static_cast<uint32_t>(line)}); }
    void AddByte(uint8_t value) { data.push_back(value); }
    void AddWord(uint16_t value);
    // A byte (Low, High) or word (Word) that the symbol `name` fills in.
    void AddReference(ItemKind kind, std::string_view name);
    // Keeps the first kKeptProblems in full and counts the rest.
    void AddProblem(Problem p);
};

// Reads the text of one assembler file; `path` names it in problems.
AsmFile ParseAsm(std::string_view text, const std::string& path);

// Reads the file at `path` line by line, never whole; a file that cannot be read gives a File
// problem.
AsmFile ReadAsmFile(const std::string& path);

// A symbol the target's assembler takes (format::symbolFault).
bool IsPlainSymbol(std::string_view name);

// The record of a file that cannot be read: one File problem.
template <class File> File Unreadable(const std::string& path) {
    File f;
    f.path = path;
    f.problems.push_back({ProblemKind::File, path, 0, "cannot be read"});
    return f;
}

// Reads the file at `path` and parses it with `parse(text, path)`; a file that cannot be
// read gives a record holding one File problem.
template <class File, class Parse> File ReadAndParse(const std::string& path, Parse parse) {
    auto text = ReadWholeFile(path);
    if (!text) {
        return Unreadable<File>(path);
    }
    return parse(*text, path);
}

} // namespace plinkfold::image
