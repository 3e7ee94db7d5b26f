// The song image: the compiler's assembler output read back into memory as the target would
// hold it. The first file is placed at $8000 of bank b, the second (after a page split) at
// $A000 of bank b + 1, as the init file places them. Labels get their addresses, equates
// their values, and every LOW()/HIGH() and .dw operand is resolved into bytes.
//
//   Image img = LinkSong({{ReadAsmFile("song.asm"), format::kDefaultBank, format::kFirstOrigin}});
//   if (!img.Ok()) { for (auto& p : img.ProblemList()) puts(Describe(p).c_str()); }
//   const Symbol* t = img.Find("TRACK_IX");
//   std::optional<uint16_t> first = img.WordAt(t->value);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/layout.h"
#include "image/asm_file.h"
#include "image/init_file.h"
#include "image/problem.h"

namespace plinkfold::image {

struct Symbol {
    std::string name;
    int64_t value = 0;           // a label's address, an equate's value
    int64_t place = 0;           // the address where the definition stands in the data
    std::optional<int32_t> bank; // a label's bank; an equate to a label has the label's bank
    uint32_t line = 0;
    uint32_t file = 0; // in Image::Files()
    bool isLabel = false;
};

// One assembler file placed in memory.
struct Segment {
    std::string path;
    int32_t bank = 0;
    uint32_t origin = 0;
    std::vector<uint8_t> bytes;
    uint32_t dataLines = 0; // .db and .dw lines, as the compiler counts them
};

// An assembler file and where it goes.
struct PlacedFile {
    AsmFile file;
    int32_t bank = format::kDefaultBank;
    uint32_t origin = format::kFirstOrigin;
};

class Image {
  public:
    const std::vector<Segment>& Segments() const { return segments_; }
    // The byte at a CPU address; nullopt where no file placed data.
    std::optional<uint8_t> ByteAt(uint32_t address) const {
        for (const Segment& s : segments_) {
            if (address >= s.origin && address - s.origin < s.bytes.size())
                return s.bytes[address - s.origin];
        }
        return std::nullopt;
    }
    // The little-endian word at a CPU address; nullopt unless both bytes are placed.
    std::optional<uint16_t> WordAt(uint32_t address) const;
    // The symbol of that name (its first definition), or null.
    const Symbol* Find(std::string_view name) const;
    const std::vector<Symbol>& Symbols() const { return symbols_; }
    // The files the symbols were defined in.
    const std::vector<std::string>& Files() const { return files_; }
    // The first kKeptProblems problems found, in the order found.
    const Problems& ProblemList() const { return problems_; }
    // Every problem found, those past the list too.
    size_t ProblemCount() const { return problems_.size() + problemsDropped_; }
    bool Ok() const { return problems_.empty(); }

  private:
    friend class Linker;
    std::vector<Segment> segments_;
    std::vector<Symbol> symbols_;
    std::vector<std::string> files_;
    std::vector<uint32_t> byName_; // symbols_ by name
    Problems problems_;
    size_t problemsDropped_ = 0;
};

// Places and resolves the given files; `init`, when given, adds its labels and its
// references (LOW, HIGH, BANK) to what must resolve.
Image LinkSong(std::vector<PlacedFile> files, const InitFile* init = nullptr);

} // namespace plinkfold::image
