// Notes and rests in channel data: one pair of functions that writes and reads them.
//
// Time base 0 (two-byte form): the note value (pitch class in the high nibble, low nibble 0),
// then the length in ticks (its low eight bits; 0 reads as 256). Time base n of 1 to 15
// (one-byte form): the note value OR (ticks / n - 1) AND $0F, read as (nibble + 1) * n ticks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "format/bytecode.h"

namespace plinkfold::format {

inline constexpr int32_t kWholeNoteTicks = 192;

// Names of the pitch classes 1 to 12 (index 0 is C).
inline constexpr std::array<const char*, 12> kNoteNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                           "F#", "G",  "G#", "A",  "A#", "B"};

struct EncodedNote {
    std::array<int, 2> bytes{};
    int size = 0;
};

// The bytes of a note or rest of note value `note` lasting `ticks` in time base `timeBase`.
constexpr EncodedNote EncodeNote(int note, int32_t ticks, int32_t timeBase) {
    if (timeBase == 0) return {{note, ticks & 0xFF}, 2};
    return {{note | ((ticks / timeBase - 1) & 0x0F), 0}, 1};
}

struct DecodedNote {
    int pitch = 0; // 0 a rest, 1 to 12 the pitch classes C to B
    uint32_t ticks = 0;
    uint32_t size = 0; // bytes
};

constexpr bool IsNote(int op) {
    return op >= 0 && op < kTimeBase;
}

// The note or rest of byte `op`, with `next` the byte after it; nullopt when the two-byte
// form is cut short.
constexpr std::optional<DecodedNote> DecodeNote(int op, std::optional<uint8_t> next, int timeBase) {
    DecodedNote n;
    n.pitch = op >> 4;
    if (timeBase == 0) {
        if (!next) return std::nullopt;
        n.ticks = *next == 0 ? 256 : *next;
        n.size = 2;
    } else {
        n.ticks = static_cast<uint32_t>(((op & 0x0F) + 1) * timeBase);
        n.size = 1;
    }
    return n;
}

} // namespace plinkfold::format
