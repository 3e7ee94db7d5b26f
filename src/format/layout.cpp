/*
 * Builds the names of a second output file and of drum entries, and checks a name against the
 * assembler's symbol rules, wording the first fault found as the end of a sentence.
 */
#include "format/layout.h"

#include <cstdio>

namespace plinkfold::format {

std::string SecondFileName(const std::string& outputName) {
    // The name must end in a four-character extension: "song.asm" becomes "song2.asm".
    return outputName.substr(0, outputName.size() - 4) + "2.asm";
}

std::optional<std::string> SymbolFault(std::string_view name) {
    if (name.empty()) return "is empty";
    if (name[0] >= '0' && name[0] <= '9') return "begins with a digit";
    for (char c : name) {
        // Unsigned, so that bytes from $80 up do not compare as negative where char is signed.
        auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_')
            continue;
        if (u == ' ' || u == '\t') return "holds a blank";
        if (u >= 0x80) return "holds a byte outside ASCII";
        if (u < 32 || u == 127) return "holds a control character";
        return std::string("holds '") + c + "'";
    }
    if (name.size() > kMaxSymbolLength)
        return "is longer than " + std::to_string(kMaxSymbolLength) + " characters";
    return std::nullopt;
}

std::string DrumEntryName(int entry) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "perc%03d", entry);
    return buf;
}

} // namespace plinkfold::format
