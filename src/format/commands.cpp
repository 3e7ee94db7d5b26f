/*
 * Keeps the facts about the channel commands in one list and spreads them, at compile time, over a
 * table of 256 pointers indexed by command byte, so a lookup is a range check and one index. The
 * length function sorts out notes and octaves first and asks the table about the rest.
 */
#include "format/commands.h"

#include <array>
#include <cstddef>

#include "format/bytecode.h"
#include "format/notes.h"

namespace plinkfold::format {

namespace {

struct Entry {
    int op;
    CommandInfo info;
};

constexpr Entry kCommands[] = {
    {kTimeBase, {"time base", 1, false}},
    {kOctaveUp, {"octave up", 0, false}},
    {kOctaveDown, {"octave down", 0, false}},
    {kTie, {"tie", 0, false}},
    {kTempo, {"tempo", 1, false}},
    {kVolume, {"volume", 1, false}},
    {kPan, {"pan", 1, false}},
    {kOnOffRatio, {"on/off ratio", 1, false}},
    {kVolumeChange, {"volume change", 1, true}},
    {kSectionReturn, {"return to section", 0, false}},
    {kSectionStart, {"section start", 0, false}},
    {kRepeatStart, {"repeat", 1, false}},
    {kRepeatEnd, {"repeat end", 0, false}},
    {kWave, {"wave", 1, false}},
    {kEnvelope, {"envelope", 1, false}},
    {kModulation, {"modulation", 1, false}},
    {kModDelay, {"modulation delay", 1, false}},
    {kModCorrection, {"modulation correction", 1, false}},
    {kPitchEnvelope, {"pitch envelope", 1, false}},
    {kPitchDelay, {"pitch envelope delay", 1, false}},
    {kDetune, {"detune", 1, true}},
    {kSweepChange, {"sweep change", 1, true}},
    {kSweepTime, {"sweep time", 1, false}},
    {kJump, {"jump", 2, false}},
    {kCall, {"call", 2, false}},
    {kReturn, {"return", 0, false}},
    {kTransposeAbsolute, {"transpose", 1, true}},
    {kTransposeRelative, {"transpose by", 1, true}},
    {kTransposeAll, {"transpose all", 1, true}},
    {kFadeVolume, {"volume slide", 1, true}},
    {kFadeRight, {"right slide", 1, true}},
    {kFadeLeft, {"left slide", 1, true}},
    {kMode, {"mode", 1, false}},
    {kFadeOut, {"fade out", 1, true}},
    {kEnd, {"end", 0, false}},
};

constexpr std::array<const CommandInfo*, 256> MakeTable() {
    // Starts as all nulls, which is what bytes missing from the list keep. The pointers lead into
    // kCommands, which has static storage, so they stay valid.
    std::array<const CommandInfo*, 256> t{};
    for (const Entry& e : kCommands)
        t[static_cast<size_t>(e.op)] = &e.info;
    return t;
}

constexpr std::array<const CommandInfo*, 256> kTable = MakeTable();

} // namespace

const CommandInfo* FindCommand(int op) {
    return op >= 0 && op < 256 ? kTable[static_cast<size_t>(op)] : nullptr;
}

uint32_t CommandLength(int op, int timeBase) {
    // The size does not depend on the second byte, so a dummy 0 stands in for it; with a value
    // present DecodeNote() does not return nullopt. Byte $13 takes 2 bytes in time base 0 and 1 in
    // time base 4.
    if (IsNote(op)) return DecodeNote(op, uint8_t{0}, timeBase)->size;
    const CommandInfo* info = IsOctaveCommand(op) ? nullptr : FindCommand(op);
    // A byte that is no command counts as 1, so a walk over the data still moves on. Jump ($EF)
    // has two operand bytes and gives 3.
    return info == nullptr ? 1 : 1 + static_cast<uint32_t>(info->operands);
}

} // namespace plinkfold::format
