// The channel commands: their names in listings and the form of their operands. Notes and rests
// ($00-$CF) and the absolute octaves ($D1-$D7) are not in the table; CommandLength() measures
// every byte.
#pragma once

#include <cstdint>

namespace plinkfold::format {

struct CommandInfo {
    const char* name;
    int operands;  // bytes after the command: 0, 1, or 2 for a label's address
    bool isSigned; // a one-byte operand is a signed value
};

// The command of byte `op`, or null for a byte that is no command.
const CommandInfo* FindCommand(int op);

// The bytes of the note, rest or command of byte `op` in time base `timeBase`: a note or rest
// as its form in that time base takes, a command one and its operands, any other byte one.
uint32_t CommandLength(int op, int timeBase);

// A one-byte operand as the command takes it.
inline int OperandValue(const CommandInfo& c, uint8_t raw) {
    return c.isSigned ? static_cast<int8_t>(raw) : raw;
}

} // namespace plinkfold::format
