// Writes the register writes of a song as a VGM file (version 1.61) for the chip at
// kChipClock: commands 0xB9 reg value, waits in 44.1 kHz samples whose running total is
// rounded from the chip clock (no drift), an optional loop point, and a GD3 tag.
#pragma once

#include <algorithm>
#include <cstdint>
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
// to the target a block at a time (from a 256-byte header of zeros on), and finish() hands
// back the header to put in their place: memory stays flat whatever the song's length.
class VgmWriter : public RegisterSink {
  public:
    // Where a streamed file goes.
    class Target {
      public:
        virtual ~Target() = default;
        // Takes bytes in order; false stops the writer.
        virtual bool Write(const uint8_t* bytes, size_t size) = 0;
        // Puts `size` bytes in place of the `replaced` bytes written from `offset` on, the
        // bytes after them moving along; false stops the writer.
        virtual bool Splice(uint64_t offset, uint64_t replaced, const uint8_t* bytes,
                            size_t size) = 0;
    };

    VgmWriter(); // in memory
    explicit VgmWriter(Target& target);

    // Writes arrive in time order.
    void Write(const RegWrite& w) override;
    void WriteAt(uint64_t clock, const RegPair* writes, size_t count) override;
    // The loop starts at this clock (before any write at that clock).
    void MarkLoop(uint64_t clock);
    // Ends the file; `endClock` is the song's end (the loop's end when looping). In memory:
    // the whole file. Streamed: the header, the rest having gone to the drain. Empty when
    // the drain stopped or the file passes the 4 GB a VGM file can hold.
    std::vector<uint8_t> Finish(uint64_t endClock, const std::string& title);
    bool Ok() const { return ok_; }
    // The file is larger than a VGM file can hold.
    bool TooLarge() const { return tooLarge_; }

    // The bytes written so far, the header's included.
    uint64_t Position() const { return drained_ + end_; }
    // A writer in memory that goes on from here as this one would: its bytes are those from
    // Position() on.
    VgmWriter Fork() const;
    // True when both write the same bytes for the same writes from here on.
    bool SameState(const VgmWriter& other) const;
    // Takes the bytes of `fork` (made by Fork()) in place of what this writer wrote from the
    // fork's start up to `until`, and the fork's loop. With `carryOn`, the fork has not come
    // to write as this one does (`until` is Position()): this writer goes on as the fork.
    void Adopt(const VgmWriter& fork, uint64_t until, bool carryOn);
    // Leaves out the writes held from chip clock `clock` on (those of the latest clock).
    void DropFrom(uint64_t clock);
    // The writes held (those of the latest clock), and leaving out all but the first `count`.
    size_t HeldWrites() const { return heldSize_ / 3; }
    void KeepHeld(size_t count) { heldSize_ = std::min(3 * count, heldSize_); }

  private:
    void EncodeHeld(); // the writes held, all of one clock
    void WaitUntil(uint64_t clock);
    void PlaceLoop();
    void Put(std::initializer_list<uint8_t> bytes);
    void PutWait(uint64_t samples);
    // Room for `n` bytes at the end (end_): the caller puts them there and moves end_ on.
    uint8_t* Room(size_t n) {
        if (bytes_.size() - end_ < n) Grow(n);
        return bytes_.data() + end_;
    }
    void Grow(size_t n);
    void Trim(); // bytes_ cut to end_
    void DrainFull();

    Target* target_ = nullptr;
    // What is not yet handed to the target: the first end_ bytes, and room after them.
    std::vector<uint8_t> bytes_;
    size_t end_ = 0;
    uint64_t drained_ = 0; // bytes before bytes_ (handed to the target, or a fork's start)
    // The writes of the latest clock, held back so that a loop marked at that clock still
    // goes before them.
    // They are kept encoded, in the first heldSize_ bytes of held_.
    std::vector<uint8_t> held_;
    size_t heldSize_ = 0;
    uint64_t heldClock_ = 0;
    std::optional<uint64_t> loop_;
    bool looped_ = false;
    uint64_t loopByte_ = 0, loopSample_ = 0;
    uint64_t at_ = 0; // the sample the waits have reached
    // The latest clock waited for and its sample.
    uint64_t waitClock_ = UINT64_MAX, waitSample_ = 0;
    bool ok_ = true;
    bool tooLarge_ = false;
};

} // namespace plinkfold::play
