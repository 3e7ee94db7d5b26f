// The assembler output: labels, byte lines and address pairs in their text forms, the byte
// count that keeps a file within one bank page, the split into a second file and the 16K
// stop. Every data line goes through one call that writes and counts it. Each file fills its
// page exactly: the byte that would pass the page opens the second file, and one that would
// pass the second page stops the run.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostic.h"
#include "output/sink.h"

namespace plinkfold {

class OutputWriter {
  public:
    // Labels get `prefix` and "_" before them when one is given (-h=NAME).
    OutputWriter(OutputSink& sink, Reporter& report, std::optional<std::string> prefix)
        : sink_(sink), report_(report), prefix_(std::move(prefix)) {}

    // Opens the first output file and sets the count to 0; false (reported) when it cannot.
    bool Open(const std::string& outputName);
    // Closes the current file; a failure is reported and throws StopCompile.
    void Close();

    // Uncounted lines: labels, comments, equates, blank lines.
    void OutputLabel(std::string_view label);
    void OutputLabelCR(std::string_view label);
    void Write(std::string_view text);

    // Counted lines: each call writes one data line and counts it.
    void OutputByteCode(int value); // "\t\t.db\t\t$hh", the low eight bits of the value
    void OutputReference(std::string_view label); // the LOW line, then the HIGH line
    // A data line in the caller's own words, of `bytes` assembled bytes (2 for a .dw line).
    void DataLine(std::string_view line, int32_t bytes = 1);

    // The label as defined in the output: with the prefix and "_" when one is set.
    std::string Prefixed(std::string_view label) const;

    // Where each data line came from: with a source set, every data line written records the
    // place in the source where the parser stood, by output file and line (from 0).
    using Origins = std::map<std::string, std::vector<std::optional<SourcePosition>>>;
    void KeepOrigins(const PositionSource* source) { originSource_ = source; }
    Origins TakeOrigins() { return std::move(origins_); }

    const std::string& OutputName() const { return outputName_; }
    const std::optional<std::string>& OutputName2() const { return outputName2_; }
    // Bytes written into the current file.
    int32_t OutBytes() const { return outBytes_; }

  private:
    void CountByte(int32_t bytes);
    void Split();
    bool OpenFile(const std::string& name);
    [[noreturn]] void WriteFailed();

    OutputSink& sink_;
    Reporter& report_;
    std::optional<std::string> prefix_;
    bool open_ = false;
    std::string currentName_;
    std::string outputName_;
    std::optional<std::string> outputName2_;
    int32_t outBytes_ = 0;
    long lines_ = 0; // lines written to the current file
    const PositionSource* originSource_ = nullptr;
    Origins origins_;
};

// The name of the second output file of a split: `outputName` with "2" before its ".asm".
std::string SecondOutputName(const std::string& outputName);

} // namespace plinkfold
