// Channels muted on the way from the driver to the chip.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "play/psg.h"

namespace plinkfold::play {

// Bit n - 1 set: sound channel n is muted.
using ChannelMask = unsigned;

// Passes register writes on, keeping muted channels silent: a muted voice's register 4 keeps
// only its direct-output bit (so wave loading works) and never switches the voice on. A
// channel unmuted gets its last register 4 back.
class MuteFilter : public RegisterSink {
  public:
    MuteFilter(RegisterSink& out, ChannelMask muted) : out_(out), muted_(muted) {}
    // A filter to `out` in the state `like` is in.
    MuteFilter(RegisterSink& out, const MuteFilter& like)
        : out_(out), muted_(like.muted_), select_(like.select_) {
        std::copy(std::begin(like.control_), std::end(like.control_), std::begin(control_));
    }
    // True when both pass the same writes on for the same writes from here on (with no
    // SetMuted() between).
    bool SameState(const MuteFilter& other) const {
        return muted_ == other.muted_ && (muted_ == 0 || select_ == other.select_);
    }
    void Write(const RegWrite& w) override;
    void WriteAt(uint64_t clock, const RegPair* writes, size_t count) override;
    ChannelMask Muted() const { return muted_; }
    // Mutes and unmutes from chip clock `clock` on.
    void SetMuted(ChannelMask muted, uint64_t clock);

  private:
    bool MutedVoice(int voice) const { return (muted_ >> voice & 1u) != 0; }
    // The voice selected and each voice's last register 4, as a write changes them.
    void Follow(uint8_t reg, uint8_t value) {
        if (reg == 0) select_ = static_cast<uint8_t>(value % kChipChannels);
        if (reg == 4) control_[select_] = value;
    }
    RegisterSink& out_;
    ChannelMask muted_;
    uint8_t select_ = 0;
    uint8_t control_[kChipChannels] = {};
};

} // namespace plinkfold::play
