// The assembler output: the writer appends each statement (label, data byte, word, LOW/HIGH
// reference, equate, comment) with its place in the source to the song image, and writes its
// text to the current output file as it goes. A run that needs only one of the two asks for
// that one: the compiler writing files keeps no statements (SetKeepStatements(false)), a
// compile in memory renders no text (a sink that takes none). It keeps the byte count that holds a
// file within one bank page, the split into a second file and the 16K stop. Each file fills its
// page exactly: the byte that would pass the page opens the second file, and one that would
// pass the second page stops the run.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/diagnostic.h"
#include "format/layout.h"
#include "output/sink.h"
#include "output/song_image.h"
#include "output/stop_compile.h"

namespace plinkfold {

class OutputWriter {
  public:
    // Labels get `prefix` and "_" before them when one is given (-h=NAME). The first file goes
    // to `bank`, the second to the bank after it.
    OutputWriter(OutputSink& sink, Reporter& report, std::optional<std::string> prefix,
                 int32_t bank = format::kDefaultBank)
        : sink_(sink), report_(report), prefix_(std::move(prefix)), bank_(bank) {}

    // Opens the first output file and sets the count to 0; false (reported) when it cannot.
    bool Open(const std::string& outputName);
    // Closes the current file; a failure is reported and throws StopCompile.
    void Close();

    // Where each statement came from: the place where the parser stands as it is appended.
    void SetSource(const PositionSource* source) { source_ = source; }
    // Whether the image keeps each file's statements (true by default). Without them the
    // image holds the files' names, places and sizes.
    void SetKeepStatements(bool keep) { keepStatements_ = keep; }
    // Tells `statements` (may be null) of each statement as it is appended.
    void SetStatementSink(StatementSink* statements) { statements_ = statements; }

    // Uncounted statements.
    void OutputLabel(std::string_view label);   // "NAME:", a comment or equate follows
    void OutputLabelCR(std::string_view label); // "NAME:\n"
    void Comment(std::string_view text);        // comments and blank lines, as given
    void Equate(std::string_view label, int64_t value, EquateStyle style);
    void EquateSymbol(std::string_view label, std::string_view symbol); // NAME = (prefixed) SYMBOL

    // Counted statements: each is one data line.
    void OutputByteCode(int value); // "\t\t.db\t\t$hh", the low eight bits of the value
    // OutputByteCode() of each value in turn, written from one place (a note's bytes).
    void OutputByteCodes(std::span<const int> values);
    void TableByte(int value, ByteStyle style);
    void OutputReference(std::string_view label); // the LOW line, then the HIGH line
    void Word(std::string_view label);            // ".dw" of the (prefixed) label

    // The label as defined in the output: with the prefix and "_" when one is set.
    std::string Prefixed(std::string_view label) const;

    const std::string& OutputName() const { return outputName_; }
    const std::optional<std::string>& OutputName2() const { return outputName2_; }
    // Bytes written into the current file.
    int32_t OutBytes() const { return outBytes_; }
    // The files appended so far.
    const SongImage& Image() const { return image_; }
    SongImage TakeImage() { return std::move(image_); }

  private:
    // A new statement of that kind, to be filled in and then ended: in the current file's
    // list when statements are kept, else in scratch_. A statement of data that would pass
    // the page opens the next file first.
    ImageItem& Begin(ImageItem::Kind kind);
    // Writes the statement's text and counts its bytes into its file.
    void End(ImageItem& item);
    // A new statement in the current file's list.
    [[gnu::noinline]] ImageItem& Kept(ImageItem::Kind kind);
    // A statement's place in the source: ImageItem's source, line and column.
    struct ItemPlace {
        uint32_t source = 0, line = 0, column = 0;
    };
    // Where the parser stands, as a statement's place (source 0 when it is not known).
    [[gnu::always_inline]] inline ItemPlace Place(ImageFile& file);
    // Whether data bytes go to the statement sink straight away (ToldBytes()): a run that
    // keeps no statements and renders no text fills in no statement for them.
    bool TellsBytes() const { return statements_ != nullptr && !keepStatements_ && !text_; }
    // A data byte as a statement, filled in and ended.
    void StatedByte(int value, ByteStyle style);
    // Data bytes written from one place, told to the statement sink.
    void ToldBytes(std::span<const int> values, ByteStyle style);
    // The place is in another source file than the last one: the index of its name in the
    // file's list of sources (appended when it is new).
    [[gnu::noinline]] void SourceChanged(ImageFile& file, const SourcePlace& place);
    // Sets `out` to the label as defined in the output.
    void SetPrefixed(std::string& out, std::string_view label) const;
    void CountByte(int32_t bytes);
    void Split();
    bool OpenFile(const std::string& name, int32_t bank, uint32_t origin);
    [[noreturn]] void WriteFailed();

    OutputSink& sink_;
    Reporter& report_;
    std::optional<std::string> prefix_;
    int32_t bank_;
    const PositionSource* source_ = nullptr;
    bool open_ = false;
    bool keepStatements_ = true;
    StatementSink* statements_ = nullptr;
    bool text_ = true; // the sink takes the files' text
    std::string currentName_;
    std::string outputName_;
    std::optional<std::string> outputName2_;
    int32_t outBytes_ = 0;
    SongImage image_;
    std::string line_;  // the current statement's text
    ImageItem scratch_; // the current statement when statements are not kept
    // The source file of the last place recorded in the current file: its serial (0: none)
    // and its index in the file's list of sources (from 1).
    uint32_t placeSerial_ = 0;
    uint32_t placeSource_ = 0;
};

} // namespace plinkfold
