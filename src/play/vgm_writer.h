// Writes the register writes of a song as a VGM file (version 1.61) for the chip at
// kChipClock: commands 0xB9 reg value, waits in 44.1 kHz samples whose running total is
// rounded from the chip clock (no drift), an optional loop point, and a GD3 tag.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "play/psg.h"

namespace plinkfold::play {

inline constexpr uint32_t kVgmRate = 44100;

// The 44.1 kHz sample at which a chip clock falls: round(clock * 44100 / kChipClock).
uint64_t VgmSampleAt(uint64_t clock);

// Encodes the writes as they come. In memory the whole file is kept; streamed, the bytes go
// to the drain a block at a time (from a 256-byte header of zeros on), and finish() hands
// back the header to put in their place: memory stays flat whatever the song's length.
class VgmWriter : public RegisterSink {
  public:
    // Takes bytes in order; false stops the writer.
    using Drain = std::function<bool(const uint8_t* bytes, size_t size)>;

    VgmWriter(); // in memory
    explicit VgmWriter(Drain drain);

    void Write(const RegWrite& w) override; // writes arrive in time order
    // The loop starts at this clock (before any write at that clock).
    void MarkLoop(uint64_t clock);
    // Ends the file; `endClock` is the song's end (the loop's end when looping). In memory:
    // the whole file. Streamed: the header, the rest having gone to the drain. Empty when
    // the drain stopped or the file passes the 4 GB a VGM file can hold.
    std::vector<uint8_t> Finish(uint64_t endClock, const std::string& title);
    bool Ok() const { return ok_; }
    // The file is larger than a VGM file can hold.
    bool TooLarge() const { return tooLarge_; }

  private:
    void Encode(const RegWrite& w);
    void WaitUntil(uint64_t clock);
    void PlaceLoop();
    void Put(std::initializer_list<uint8_t> bytes);
    void DrainFull();

    Drain drain_;
    std::vector<uint8_t> bytes_; // what is not yet drained
    uint64_t drained_ = 0;       // bytes handed to the drain
    // The writes of the latest clock, held back so that a loop marked at that clock still
    // goes before them.
    std::vector<RegWrite> held_;
    std::optional<uint64_t> loop_;
    bool looped_ = false;
    uint64_t loopByte_ = 0, loopSample_ = 0;
    uint64_t at_ = 0; // the sample the waits have reached
    bool ok_ = true;
    bool tooLarge_ = false;
};

} // namespace plinkfold::play
