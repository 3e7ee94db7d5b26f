#include "play/vgm_writer.h"

#include <algorithm>
#include <cstring>

namespace plinkfold::play {

namespace {

constexpr size_t kHeaderBytes = 0x100;

void Put32(std::vector<uint8_t>& b, size_t at, uint64_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void Append32(std::vector<uint8_t>& b, uint32_t v) {
    b.resize(b.size() + 4);
    Put32(b, b.size() - 4, v);
}

// Waits of `n` samples, in the shortest commands for the common lengths.
void AppendWait(std::vector<uint8_t>& b, uint64_t n) {
    while (n > 0) {
        if (n == 735) {
            b.push_back(0x62); // one 60 Hz frame
            return;
        }
        if (n == 882) {
            b.push_back(0x63); // one 50 Hz frame
            return;
        }
        if (n <= 16) {
            b.push_back(static_cast<uint8_t>(0x70 + n - 1));
            return;
        }
        uint64_t chunk = std::min<uint64_t>(n, 65535);
        b.push_back(0x61);
        b.push_back(static_cast<uint8_t>(chunk));
        b.push_back(static_cast<uint8_t>(chunk >> 8));
        n -= chunk;
    }
}

// A zero-terminated UTF-16LE string from UTF-8; bytes that are not UTF-8 become U+FFFD.
void AppendUtf16(std::vector<uint8_t>& b, const std::string& s) {
    auto unit = [&](uint32_t u) {
        b.push_back(static_cast<uint8_t>(u));
        b.push_back(static_cast<uint8_t>(u >> 8));
    };
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<uint8_t>(s[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
        bool valid = len > 0 && i + len <= s.size();
        for (int k = 1; valid && k < len; ++k) {
            auto cc = static_cast<uint8_t>(s[i + k]);
            valid = (cc & 0xC0) == 0x80;
            cp = (cp << 6) | (cc & 0x3Fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8 either.
        static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && cp >= kMin[len] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        if (!valid) {
            unit(0xFFFD);
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
        i += static_cast<size_t>(len);
    }
    unit(0);
}

} // namespace

uint64_t VgmSampleAt(uint64_t clock) {
    return (clock * kVgmRate + kChipClock / 2) / kChipClock;
}

void VgmWriter::Write(const RegWrite& w) {
    writes_.push_back(w);
}

void VgmWriter::MarkLoop(uint64_t clock) {
    loop_ = clock;
}

std::vector<uint8_t> VgmWriter::Finish(uint64_t endClock, const std::string& title) const {
    std::vector<uint8_t> b(kHeaderBytes, 0);
    // Each wait brings the running position to the rounded sample of a clock, so the
    // rounding errors never add up.
    uint64_t at = 0;
    auto waitUntil = [&](uint64_t clock) {
        uint64_t target = std::max(at, VgmSampleAt(clock));
        AppendWait(b, target - at);
        at = target;
    };
    size_t loopByte = 0;
    uint64_t loopSample = 0;
    bool looped = false;
    auto placeLoop = [&] {
        waitUntil(*loop_);
        loopByte = b.size();
        loopSample = at;
        looped = true;
    };
    for (const RegWrite& w : writes_) {
        if (loop_ && !looped && w.clock >= *loop_) placeLoop();
        waitUntil(w.clock);
        b.insert(b.end(), {0xB9, w.reg, w.value});
    }
    if (loop_ && !looped) placeLoop();
    waitUntil(endClock);
    // A loop of no length would make a player spin: leave it out.
    if (looped && at == loopSample) looped = false;
    b.push_back(0x66);

    const size_t gd3 = b.size();
    b.insert(b.end(), {'G', 'd', '3', ' '});
    Append32(b, 0x100);
    Append32(b, 0); // length, patched below
    // Track, game, system and author, each in English then Japanese; date, converter, notes.
    const std::string fields[] = {title, "", "", "", "PC Engine", "", "", "", "", "plinkfold", ""};
    for (const std::string& s : fields)
        AppendUtf16(b, s);
    Put32(b, gd3 + 8, b.size() - gd3 - 12);

    std::memcpy(b.data(), "Vgm ", 4);
    Put32(b, 0x04, b.size() - 0x04);
    Put32(b, 0x08, 0x161);
    Put32(b, 0x14, gd3 - 0x14);
    Put32(b, 0x18, at);
    Put32(b, 0x1C, looped ? loopByte - 0x1C : 0);
    Put32(b, 0x20, looped ? at - loopSample : 0);
    Put32(b, 0x34, kHeaderBytes - 0x34);
    Put32(b, 0xA4, kChipClock);
    return b;
}

} // namespace plinkfold::play
