// A VGM decoder for the tests: the header fields the writer sets, the chip's register writes
// with their sample positions, the loop point and the GD3 strings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plinkfold::testing {

struct VgmWrite {
    uint64_t sample = 0; // 44.1 kHz position of the write
    uint8_t reg = 0;
    uint8_t value = 0;
};

struct VgmFile {
    uint32_t eofOffset = 0; // as stored: file size - 4 when right
    uint32_t version = 0;
    uint32_t clock = 0; // the chip's clock, 0xA4
    uint32_t totalSamples = 0;
    uint32_t loopSamples = 0;
    size_t dataStart = 0; // byte of the first command
    std::vector<VgmWrite> writes;
    uint64_t endSample = 0;               // position at the end command
    std::optional<uint64_t> loopSample;   // position at the loop offset
    std::optional<size_t> loopWriteIndex; // writes before the loop offset
    std::vector<std::string> gd3;         // the tag's strings as UTF-8
};

// Decodes `bytes`; false with `error` set on anything malformed, a command other than the
// chip's writes, waits and the end, or a loop offset that is not at a command.
bool ReadVgm(const std::vector<uint8_t>& bytes, VgmFile& out, std::string& error);

} // namespace plinkfold::testing
