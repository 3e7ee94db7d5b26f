// The song image: the compiler's product. Each assembler file is the list of its statements
// as the writer appended them (labels, data bytes, words, LOW/HIGH references, equates and
// comments), each with the place in the source where the parser stood; the init part says
// what sngInit.c registers and where it places the files. The .asm files and sngInit.c are
// renderings of it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/diagnostic.h"

namespace plinkfold {

// How a data byte is spelled in the assembler text.
enum class ByteStyle : uint8_t {
    Code,       // "\t\t.db\t\t$hh": track data and channel masks
    Table,      // "\t.db\t$hh": instrument tables
    TableUpper, // "\t.db\t$HH": the envelope's markers
    Sample,     // "\t.db\t\t$hh": wave samples
};

// How an equate is spelled: the blanks before '=' and the number's digits.
enum class EquateStyle : uint8_t {
    Hex,         // "NAME:\t\t=\t\t$hhhh" (a symbol: "NAME:\t\t=\t\tSYMBOL")
    Decimal,     // "NAME:\t\t=\t\tN"
    WideHex,     // "NAME:\t\t\t=\t\t$hhhh"
    WideDecimal, // "NAME:\t\t\t=\t\tN"
};

struct ImageItem {
    enum class Kind : uint8_t {
        Label,   // `name` defined at the current offset
        Byte,    // `number`'s low eight bits
        Low,     // the low byte of `name`'s value
        High,    // the high byte of `name`'s value
        Word,    // two bytes, low first, of `name`'s value
        Equate,  // `name` = `number`, or = the symbol `value` when it is set
        Comment, // `text` as it stands (blank lines too)
    };
    std::string name;
    std::string text; // Comment: the text; Equate: the symbol of its value ("" for a number)
    int64_t number = 0;
    // Where the parser stood when it was written: the file's sources[source - 1] at `line`
    // and `column`; 0 when that is not known (ImageFile::PositionOf).
    uint32_t source = 0;
    uint32_t line = 0, column = 0;
    Kind kind = Kind::Comment;
    bool lineEnd = true; // Label: its line ends after the colon (else a comment or equate follows)
    ByteStyle byteStyle = ByteStyle::Code;
    EquateStyle equateStyle = EquateStyle::Hex;

    // Assembled bytes: 1 for a byte or a reference, 2 for a word, 0 for the rest.
    uint32_t Size() const { return SizeOf(kind); }
    static constexpr uint32_t SizeOf(Kind kind) {
        switch (kind) {
        case Kind::Byte:
        case Kind::Low:
        case Kind::High:
            return 1;
        case Kind::Word:
            return 2;
        case Kind::Label:
        case Kind::Equate:
        case Kind::Comment:
            break;
        }
        return 0;
    }
    // The line ends of its text: none for a label a comment or equate follows, those of the
    // text for a comment, one for the rest.
    uint32_t LineEnds() const {
        switch (kind) {
        case Kind::Label:
            return lineEnd ? 1 : 0;
        case Kind::Comment:
            return static_cast<uint32_t>(std::count(text.begin(), text.end(), '\n'));
        case Kind::Byte:
        case Kind::Low:
        case Kind::High:
        case Kind::Word:
        case Kind::Equate:
            break;
        }
        return 1;
    }
};

// One assembler file of the image, placed where sngInit.c places it (the first at $8000 of
// the bank asked for, the second at $A000 of the next).
struct ImageFile {
    std::string name; // the output file's name
    int32_t bank = 0;
    uint32_t origin = 0;
    std::vector<ImageItem> items;
    uint32_t size = 0;                // assembled bytes
    std::vector<std::string> sources; // the source files its statements were written from

    // Where the parser stood when the statement was written, when that is known.
    std::optional<SourcePosition> PositionOf(const ImageItem& item) const;
};

// What sngInit.c hands the driver, in the order it does.
struct InitTables {
    bool waves = false;                   // waves declared
    std::optional<std::string> firstWave; // the first wave with data
    bool pitches = false, freqs = false, modus = false, drums = false;
    int32_t tempo = 0; // 0: none set
};

struct SongImage {
    std::vector<ImageFile> files;   // none for an empty source
    std::optional<InitTables> init; // none with -h (the header block stands in the file)
};

// Told of each statement as the writer appends it, with the file it goes into: a run that
// builds something of its own from the statements (the player's memory image) needs to keep
// none of them.
class StatementSink {
  public:
    virtual ~StatementSink() = default;
    // `item` holds its place in the source (ImageFile::PositionOf) when the writer has a
    // source; `file` is the file it goes into, its size not yet counting the item.
    virtual void Statement(const ImageFile& file, const ImageItem& item) = 0;
    // Data bytes (Kind::Byte, one statement each; the low eight bits of each value), the statements
    // nearly all of a song is made of, written from one place and told without an ImageItem to fill
    // in: `source`, `line` and `column` as each item's (source 0: no place). By default each is
    // told to Statement() as its item (`file`'s size counts none of them).
    virtual void DataBytes(const ImageFile& file, std::span<const int> values, ByteStyle style,
                           uint32_t source, uint32_t line, uint32_t column);
};

// Appends the text of one statement as the assembler file holds it.
void RenderItem(const ImageItem& item, std::string& out);
// The assembler file's text.
std::string Render(const ImageFile& file);

} // namespace plinkfold
