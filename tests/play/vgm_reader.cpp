/*
 * Decodes the bytes of a VGM file into a VgmFile in one forward pass. ReadVgm takes the header
 * fields, then walks the commands while adding up waits, so that a register write gets the sample
 * position reached so far. On the way it notes where each command starts, because the loop offset
 * can be checked and turned into a position only once the walk is done. ReadGd3 comes last and
 * splits the tag's UTF-16 text into UTF-8 strings. A failure returns at once with the reason in
 * the error string, leaving the fields decoded up to then in the output.
 */
#include "vgm_reader.h"

#include <map>

namespace plinkfold::testing {

namespace {

// Little-endian, low byte first. There is no bounds check here: the caller must have made sure
// that at + 3 lies inside the vector.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
           uint32_t{b[at + 3]} << 24;
}

// Picks one to four bytes by the size of the code point. U+00E9 takes two: 0xC0 | 3 = 0xC3, then
// 0x80 | 0x29 = 0xA9.
void AppendUtf8(std::string& s, uint32_t cp) {
    auto byte = [&](uint32_t v) { s.push_back(static_cast<char>(v)); };
    if (cp < 0x80) {
        byte(cp);
    } else if (cp < 0x800) {
        byte(0xC0 | cp >> 6);
        byte(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        byte(0xE0 | cp >> 12);
        byte(0x80 | (cp >> 6 & 0x3F));
        byte(0x80 | (cp & 0x3F));
    } else {
        byte(0xF0 | cp >> 18);
        byte(0x80 | (cp >> 12 & 0x3F));
        byte(0x80 | (cp >> 6 & 0x3F));
        byte(0x80 | (cp & 0x3F));
    }
}

bool ReadGd3(const std::vector<uint8_t>& b, size_t at, VgmFile& out, std::string& error) {
    if (at + 12 > b.size() || std::string(b.begin() + at, b.begin() + at + 4) != "Gd3 ") {
        error = "no GD3 tag at the GD3 offset";
        return false;
    }
    if (Get32(b, at + 4) != 0x100) {
        error = "GD3 version is not 1.00";
        return false;
    }
    size_t end = at + 12 + Get32(b, at + 8);
    // An odd length is refused too, since the loop below reads two bytes per unit.
    if (end > b.size() || (end - at) % 2 != 0) {
        error = "GD3 length past the end of the file";
        return false;
    }
    std::string s;
    for (size_t i = at + 12; i < end; i += 2) {
        uint32_t u = b[i] | uint32_t{b[i + 1]} << 8;
        // A high surrogate needs its partner inside the tag; as the last unit it falls through to
        // the error below. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < end) {
            uint32_t lo = b[i + 2] | uint32_t{b[i + 3]} << 8;
            if (lo < 0xDC00 || lo > 0xDFFF) {
                error = "GD3 string with an unpaired surrogate";
                return false;
            }
            u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
            i += 2;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            error = "GD3 string with an unpaired surrogate";
            return false;
        }
        // Empty strings are kept, so a blank field does not shift the ones after it.
        if (u == 0) {
            out.gd3.push_back(s);
            s.clear();
        } else {
            AppendUtf8(s, u);
        }
    }
    if (!s.empty()) {
        error = "GD3 string without its terminator";
        return false;
    }
    return true;
}

} // namespace

bool ReadVgm(const std::vector<uint8_t>& b, VgmFile& out, std::string& error) {
    out = VgmFile{};
    if (b.size() < 0x40 || std::string(b.begin(), b.begin() + 4) != "Vgm ") {
        error = "not a VGM file";
        return false;
    }
    out.eofOffset = Get32(b, 0x04);
    out.version = Get32(b, 0x08);
    out.totalSamples = Get32(b, 0x18);
    out.loopSamples = Get32(b, 0x20);
    // The stored offset counts from its own place at 0x34, so 0x74 means byte 0xA8. Before version
    // 1.50 the commands start at 0x40.
    size_t data = out.version >= 0x150 ? 0x34 + size_t{Get32(b, 0x34)} : 0x40;
    if (b.size() >= 0xA8) out.clock = Get32(b, 0xA4);
    if (data > b.size() || (b.size() >= 0xA8 && data < 0xA8)) {
        error = "data offset outside the file or inside the header";
        return false;
    }

    out.dataStart = data;

    std::map<size_t, std::pair<uint64_t, size_t>> commandAt; // byte -> (sample, writes before)
    uint64_t at = 0;
    size_t i = data;
    for (;;) {
        if (i >= b.size()) {
            error = "commands run past the end of the file";
            return false;
        }
        // Noted before the command takes effect, so a loop that starts at a write counts that
        // write as inside the loop. The end command is noted as well.
        commandAt[i] = {at, out.writes.size()};
        uint8_t op = b[i];
        // An unknown command counts as one byte here and is refused further down.
        size_t len = op == 0xB9 ? 3 : op == 0x61 ? 3 : 1;
        if (i + len > b.size()) {
            error = "command cut off by the end of the file";
            return false;
        }
        if (op == 0x66) break;
        if (op == 0xB9) {
            out.writes.push_back({at, b[i + 1], b[i + 2]});
        } else if (op == 0x61) {
            at += b[i + 1] | uint32_t{b[i + 2]} << 8;
        } else if (op == 0x62) {
            // One sixtieth of a second at 44.1 kHz; 882 below is one fiftieth.
            at += 735;
        } else if (op == 0x63) {
            at += 882;
        } else if (op >= 0x70 && op <= 0x7F) {
            // 0x70 waits 1 sample and 0x7F waits 16.
            at += op - 0x6Fu;
        } else {
            error = "unexpected command " + std::to_string(op) + " at byte " + std::to_string(i);
            return false;
        }
        i += len;
    }
    out.endSample = at;

    // Zero means no loop and leaves both loop fields unset. Otherwise the offset counts from 0x1C,
    // as the GD3 offset below counts from 0x14.
    if (uint32_t rel = Get32(b, 0x1C); rel != 0) {
        auto it = commandAt.find(0x1C + size_t{rel});
        if (it == commandAt.end()) {
            error = "loop offset is not at a command";
            return false;
        }
        out.loopSample = it->second.first;
        out.loopWriteIndex = it->second.second;
    }
    if (uint32_t rel = Get32(b, 0x14); rel != 0) return ReadGd3(b, 0x14 + size_t{rel}, out, error);
    return true;
}

} // namespace plinkfold::testing
