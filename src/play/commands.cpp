/*
 * Describes a command byte by a single array lookup. The readable list kCommands is spread at
 * compile time over a table with a slot for each byte value, and commandInfo() reads that table.
 */
#include "play/commands.h"

#include <array>
#include <cstddef>

#include "mml/bytecode.h"

namespace plinkfold::play {

namespace bc = plinkfold::bytecode;

namespace {

struct Entry {
    int op;
    CommandInfo info;
};

// The order of the entries does not matter, but each op should stand here once: of two entries for
// the same op, the later takes the slot.
constexpr Entry kCommands[] = {
    {bc::kTimeBase, {"time base", 1, false}},
    {bc::kOctaveUp, {"octave up", 0, false}},
    {bc::kOctaveDown, {"octave down", 0, false}},
    {bc::kTie, {"tie", 0, false}},
    {bc::kTempo, {"tempo", 1, false}},
    {bc::kVolume, {"volume", 1, false}},
    {bc::kPan, {"pan", 1, false}},
    {bc::kOnOffRatio, {"on/off ratio", 1, false}},
    {bc::kVolumeChange, {"volume change", 1, true}},
    {bc::kSectionReturn, {"return to section", 0, false}},
    {bc::kSectionStart, {"section start", 0, false}},
    {bc::kRepeatStart, {"repeat", 1, false}},
    {bc::kRepeatEnd, {"repeat end", 0, false}},
    {bc::kWave, {"wave", 1, false}},
    {bc::kEnvelope, {"envelope", 1, false}},
    {bc::kModulation, {"modulation", 1, false}},
    {bc::kModDelay, {"modulation delay", 1, false}},
    {bc::kModCorrection, {"modulation correction", 1, false}},
    {bc::kPitchEnvelope, {"pitch envelope", 1, false}},
    {bc::kPitchDelay, {"pitch envelope delay", 1, false}},
    {bc::kDetune, {"detune", 1, true}},
    {bc::kSweepChange, {"sweep change", 1, true}},
    {bc::kSweepTime, {"sweep time", 1, false}},
    {bc::kJump, {"jump", 2, false}},
    {bc::kCall, {"call", 2, false}},
    {bc::kReturn, {"return", 0, false}},
    {bc::kTransposeAbsolute, {"transpose", 1, true}},
    {bc::kTransposeRelative, {"transpose by", 1, true}},
    {bc::kTransposeAll, {"transpose all", 1, true}},
    {bc::kFadeVolume, {"volume slide", 1, true}},
    {bc::kFadeRight, {"right slide", 1, true}},
    {bc::kFadeLeft, {"left slide", 1, true}},
    {bc::kMode, {"mode", 1, false}},
    {bc::kFadeOut, {"fade out", 1, true}},
    {bc::kEnd, {"end", 0, false}},
};

// Slots start as null, and those no entry fills stay so. As this runs in a constant expression, an
// op outside 0 to 255 stops the build.
constexpr std::array<const CommandInfo*, 256> makeTable() {
    std::array<const CommandInfo*, 256> t{};
    // By reference, because the address of e.info is kept: it must point into kCommands, which
    // lasts as long as the program, and not into a loop copy.
    for (const Entry& e : kCommands)
        t[static_cast<size_t>(e.op)] = &e.info;
    return t;
}

constexpr std::array<const CommandInfo*, 256> kTable = makeTable();

} // namespace

const CommandInfo* commandInfo(int op) {
    // Both bounds are checked before the cast, which would turn -1 into a huge index. Null means
    // either out of range or no such command.
    return op >= 0 && op < 256 ? kTable[static_cast<size_t>(op)] : nullptr;
}

} // namespace plinkfold::play
