/*
 * Tracks each register write before passing it on, so that muting alters only what reaches the
 * output while the unmasked values stay available for unmuting.
 */
#include "play/mute_filter.h"

namespace plinkfold::play {

void MuteFilter::Write(const RegWrite& w) {
    Follow(w.reg, w.value);
    if (w.reg != 4) {
        out_.Write(w);
        return;
    }
    // The mask applies to the outgoing copy only: 0xDF goes out as 0x40, while control_ keeps
    // 0xDF.
    out_.Write(MutedVoice(select_) ? RegWrite{w.clock, 4, static_cast<uint8_t>(w.value & 0x40)}
                                   : w);
}

void MuteFilter::WriteAt(uint64_t clock, const RegPair* writes, size_t count) {
    if (muted_ != 0) {
        RegisterSink::WriteAt(clock, writes, count); // each write through Write()
        return;
    }
    // Nothing muted: the writes pass as they are, only followed.
    for (size_t i = 0; i < count; ++i)
        Follow(writes[i].reg, writes[i].value);
    out_.WriteAt(clock, writes, count);
}

void MuteFilter::SetMuted(ChannelMask muted, uint64_t clock) {
    const ChannelMask changed = (muted ^ muted_) & ((1u << kChipChannels) - 1);
    muted_ = muted;
    if (changed == 0) return;
    for (int v = 0; v < kChipChannels; ++v) {
        if ((changed >> v & 1u) == 0) continue;
        out_.Write({clock, 0, static_cast<uint8_t>(v)});
        out_.Write(
            {clock, 4, static_cast<uint8_t>(MutedVoice(v) ? control_[v] & 0x40 : control_[v])});
    }
    // The loop moved the output's voice selection, so the driver's own is put back for its next
    // writes.
    out_.Write({clock, 0, select_});
}

} // namespace plinkfold::play
