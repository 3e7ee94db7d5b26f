// Writes the register writes of a song as a VGM file (version 1.61) for the chip at
// kChipClock: commands 0xB9 reg value, waits in 44.1 kHz samples whose running total is
// rounded from the chip clock (no drift), an optional loop point, and a GD3 tag.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "play/psg.h"

namespace plinkfold::play {

inline constexpr uint32_t kVgmRate = 44100;

// The 44.1 kHz sample at which a chip clock falls: round(clock * 44100 / kChipClock).
uint64_t VgmSampleAt(uint64_t clock);

class VgmWriter : public RegisterSink {
  public:
    void Write(const RegWrite& w) override; // writes arrive in time order
    // The loop starts at this clock (before any write at that clock).
    void MarkLoop(uint64_t clock);
    // The whole file; `endClock` is the song's end (the loop's end when looping).
    std::vector<uint8_t> Finish(uint64_t endClock, const std::string& title) const;

  private:
    std::vector<RegWrite> writes_;
    std::optional<uint64_t> loop_;
};

} // namespace plinkfold::play
