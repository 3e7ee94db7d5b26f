// The assembler output: labels, byte lines and address pairs, the byte count that keeps a
// file within one bank page, the split into a second file and the 16K stop.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "input/source_reader.h"
#include "output/console.h"

namespace plinkfold {

struct Settings;

// The output passed two pages: the program ends with exit status 1.
struct OutputLimitAbort {};

// The compile run of the current file cannot go on (an output file cannot be written or
// opened); its message has been printed.
struct RunFailure {};

class OutputWriter {
  public:
    static constexpr int32_t kPageLimit = 8189;

    OutputWriter(const Settings& settings, Console& console);

    // Opens the first output file; false when it cannot be opened.
    bool open(const std::string& outputName);
    // Returns the identity of the main source, so a split never writes over it.
    void setInputIdentity(const std::string& inputName) { inputName_ = inputName; }
    // Flushes and closes the current file; a failure prints "Error Writing" and throws.
    void close();

    void OutputLabel(std::string_view label);
    void OutputLabelCR(std::string_view label);
    void OutputIndexLabel(std::string_view base);
    void OutputByteCode(int value);
    void OutputReference(std::string_view label);
    void CountByte();
    // A line in the writer's own words; the caller counts its byte when it holds one.
    void write(std::string_view text);

    // The label as defined in the output: with the prefix and "_" when one is set.
    std::string prefixed(std::string_view label) const;

    const std::string& outputName() const { return outputName_; }
    const std::optional<std::string>& outputName2() const { return outputName2_; }
    int32_t outBytes() const { return outBytes_; }
    void resetCount() { outBytes_ = 0; }

  private:
    void split();
    [[noreturn]] void writeFailed(const std::string& name);

    const Settings& settings_;
    Console& console_;
    UniqueFile file_;
    std::string currentName_;
    std::string outputName_;
    std::optional<std::string> outputName2_;
    std::string inputName_;
    int32_t outBytes_ = 0;
};

// True when both names denote the same existing file on disk.
bool sameFile(const std::string& a, const std::string& b);

// True when the name denotes an existing regular file (not a folder or a device).
bool isRegularFile(const std::string& path);

// The name of the second output file of a split: `outputName` with "2" before its ".asm".
std::string secondOutputName(const std::string& outputName);

} // namespace plinkfold
