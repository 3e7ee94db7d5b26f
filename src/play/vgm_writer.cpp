/*
 * Encodes register writes stamped with chip clocks as a VGM file. Writes of one clock collect in
 * held_ until another clock comes; EncodeHeld() then puts the wait, and the loop point if due,
 * before them in bytes_, whose used part ends at end_. Without a target bytes_ is the whole file;
 * with one, large blocks go out and drained_ counts them, so drained_ + end_ is the file offset.
 * MarkLoop() must come before writes past the loop are encoded, and Finish() comes last.
 */
#include "play/vgm_writer.h"

#include <algorithm>
#include <cstring>

namespace plinkfold::play {

namespace {

constexpr size_t kHeaderBytes = 0x100;

// Stores the low 32 bits, lowest byte first, over four bytes that must already exist: 0x161
// becomes 61 01 00 00.
void Put32(std::vector<uint8_t>& b, size_t at, uint64_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void Append32(std::vector<uint8_t>& b, uint32_t v) {
    b.resize(b.size() + 4);
    Put32(b, b.size() - 4, v);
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
        // A length of 0 marks a byte that cannot start a character, such as 0x80. C3 A9 has length
        // 2 and gives (3 << 6) | 0x29 = 0xE9.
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
        // Past U+FFFF a pair of units is needed: U+1F600 leaves 0xF600, which gives D83D and DE00.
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

// Adding half the divisor rounds to the nearest sample: 2.4 gives 2 and 2.5 gives 3.
uint64_t VgmSampleAt(uint64_t clock) {
    return (clock * kVgmRate + kChipClock / 2) / kChipClock;
}

// Zeros hold the header's place, so that offsets count from the start of the file; its values are
// known only in Finish().
VgmWriter::VgmWriter() : bytes_(kHeaderBytes, 0), end_(kHeaderBytes) {}

VgmWriter::VgmWriter(Target& target)
    : target_(&target), bytes_(kHeaderBytes, 0), end_(kHeaderBytes) {}

void VgmWriter::Grow(size_t n) {
    // (a page more at a time: a page is touched only once the file reaches it)
    const size_t size = end_ + n + 4096;
    if (size > bytes_.capacity()) bytes_.reserve(std::max(size, 2 * bytes_.capacity()));
    bytes_.resize(size);
}

// Bytes past end_ are spare room and must go before anything relies on bytes_.size() or appends
// with Put().
void VgmWriter::Trim() {
    bytes_.resize(end_);
}

// The fork goes on with the same held writes, loop and sample position, but without the bytes so
// far. Its drained_ starts at this writer's position, so a loop placed in the fork already has its
// offset in the whole file.
VgmWriter VgmWriter::Fork() const {
    VgmWriter f;
    f.bytes_.clear();
    f.end_ = 0;
    f.drained_ = Position();
    f.held_.assign(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(heldSize_));
    f.heldSize_ = heldSize_;
    f.heldClock_ = heldClock_;
    f.loop_ = loop_;
    f.looped_ = looped_;
    f.loopByte_ = loopByte_;
    f.loopSample_ = loopSample_;
    f.at_ = at_;
    f.ok_ = ok_;
    return f;
}

// Only heldSize_ bytes of held_ are current, and with nothing held heldClock_ is out of date, so
// neither leftover may count.
bool VgmWriter::SameState(const VgmWriter& other) const {
    if (at_ != other.at_ || heldSize_ != other.heldSize_) return false;
    return heldSize_ == 0 || (heldClock_ == other.heldClock_ &&
                              std::memcmp(held_.data(), other.held_.data(), heldSize_) == 0);
}

// Puts the fork's bytes in place of those from its start up to file offset `until`. For a fork at
// 1000, `until` 1400 and 300 bytes encoded, the file gets 100 bytes shorter.
void VgmWriter::Adopt(const VgmWriter& fork, uint64_t until, bool carryOn) {
    const uint64_t from = fork.drained_;
    if (target_ == nullptr) {
        // In memory: the whole file from its first byte.
        Trim();
        bytes_.erase(bytes_.begin() + static_cast<std::ptrdiff_t>(from),
                     bytes_.begin() + static_cast<std::ptrdiff_t>(until));
        bytes_.insert(bytes_.begin() + static_cast<std::ptrdiff_t>(from), fork.bytes_.begin(),
                      fork.bytes_.begin() + static_cast<std::ptrdiff_t>(fork.end_));
        end_ = bytes_.size();
    } else if (ok_) {
        // Pending bytes go out first, since the range to replace may reach into them.
        ok_ = target_->Write(bytes_.data(), end_) &&
              target_->Splice(from, until - from, fork.bytes_.data(), fork.end_);
        drained_ = drained_ + end_ - (until - from) + fork.end_;
        end_ = 0;
    }
    loop_ = fork.loop_;
    looped_ = fork.looped_;
    loopByte_ = fork.loopByte_;
    loopSample_ = fork.loopSample_;
    // Without carryOn this writer keeps its own held writes and position, and goes on from those.
    if (carryOn) {
        held_ = fork.held_;
        heldSize_ = fork.heldSize_;
        heldClock_ = fork.heldClock_;
        at_ = fork.at_;
    }
    ok_ = ok_ && fork.ok_;
}

// Only writes still held can be taken back; encoded ones stay.
void VgmWriter::DropFrom(uint64_t clock) {
    if (heldSize_ > 0 && heldClock_ >= clock) heldSize_ = 0;
}

void VgmWriter::Put(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes)
        bytes_.push_back(b);
}

void VgmWriter::DrainFull() {
    constexpr size_t kBlock = 1 << 16;
    if (target_ == nullptr || end_ < kBlock || !ok_) return;
    ok_ = target_->Write(bytes_.data(), end_);
    drained_ += end_;
    end_ = 0;
}

// Waits of `n` samples, in the shortest commands for the common lengths.
void VgmWriter::PutWait(uint64_t n) {
    while (n > 0) {
        uint8_t* out = Room(3);
        if (n == 735 || n == 882) {
            *out = n == 735 ? 0x62 : 0x63; // one 60 Hz or 50 Hz frame
            ++end_;
            return;
        }
        if (n <= 16) {
            *out = static_cast<uint8_t>(0x70 + n - 1);
            ++end_;
            return;
        }
        // One command holds 16 bits of length, so 70000 samples become 65535 and then 4465.
        const uint64_t chunk = std::min<uint64_t>(n, 65535);
        out[0] = 0x61;
        out[1] = static_cast<uint8_t>(chunk);
        out[2] = static_cast<uint8_t>(chunk >> 8);
        end_ += 3;
        n -= chunk;
    }
}

// Each wait brings the running position to the rounded sample of a clock, so the rounding
// errors never add up.
void VgmWriter::WaitUntil(uint64_t clock) {
    if (clock != waitClock_) {
        waitClock_ = clock;
        waitSample_ = VgmSampleAt(clock);
    }
    // The maximum keeps a clock before the current position from wrapping the unsigned difference
    // into a huge wait.
    const uint64_t target = std::max(at_, waitSample_);
    PutWait(target - at_);
    at_ = target;
}

// The wait up to the loop comes before its offset is taken, so jumping back does not repeat it.
// With the position at sample 900, the loop at 1000 and the next write at 1500, waits of 100 and
// 500 stand either side of the loop point.
void VgmWriter::PlaceLoop() {
    WaitUntil(*loop_);
    loopByte_ = drained_ + end_;
    loopSample_ = at_;
    looped_ = true;
}

void VgmWriter::EncodeHeld() {
    if (heldSize_ == 0) return;
    // One clock: the loop, if it starts here, and the wait go before the first write.
    if (loop_ && !looped_ && heldClock_ >= *loop_) PlaceLoop();
    WaitUntil(heldClock_);
    std::memcpy(Room(heldSize_), held_.data(), heldSize_);
    end_ += heldSize_;
    heldSize_ = 0;
}

void VgmWriter::Write(const RegWrite& w) {
    const RegPair one{w.reg, w.value};
    WriteAt(w.clock, &one, 1);
}

void VgmWriter::WriteAt(uint64_t clock, const RegPair* writes, size_t count) {
    if (heldSize_ > 0 && heldClock_ != clock) {
        EncodeHeld();
        DrainFull();
    }
    heldClock_ = clock;
    if (heldSize_ + 3 * count > held_.size())
        held_.resize(std::max(2 * held_.size(), heldSize_ + 3 * count));
    uint8_t* out = held_.data() + heldSize_;
    for (size_t i = 0; i < count; ++i) {
        out[0] = 0xB9;
        out[1] = writes[i].reg;
        out[2] = writes[i].value;
        out += 3;
    }
    heldSize_ += 3 * count;
}

void VgmWriter::MarkLoop(uint64_t clock) {
    loop_ = clock;
}

std::vector<uint8_t> VgmWriter::Finish(uint64_t endClock, const std::string& title) {
    EncodeHeld();
    // A loop that starts after the last write has not been placed by EncodeHeld().
    if (loop_ && !looped_) PlaceLoop();
    WaitUntil(endClock);
    // A loop of no length would make a player spin: leave it out.
    if (looped_ && at_ == loopSample_) looped_ = false;
    Trim(); // what follows goes on the end of bytes_
    Put({0x66});

    const uint64_t gd3 = drained_ + bytes_.size();
    const size_t gd3Here = bytes_.size();
    Put({'G', 'd', '3', ' '});
    Append32(bytes_, 0x100);
    Append32(bytes_, 0); // length, patched below
    // Track, game, system and author, each in English then Japanese; date, converter, notes.
    const std::string fields[] = {title, "", "", "", "PC Engine", "", "", "", "", "plinkfold", ""};
    for (const std::string& f : fields)
        AppendUtf16(bytes_, f);
    // The length leaves out the 12 bytes before the text: the title "A" gives 4 + 20 + 20 and
    // eight empty strings of 2, so 60.
    Put32(bytes_, gd3Here + 8, bytes_.size() - gd3Here - 12);
    const uint64_t total = drained_ + bytes_.size();
    // The header's fields have 32 bits, so a longer file fails here, before its last bytes go out.
    if (total > 0xFFFFFFFFull) {
        tooLarge_ = true;
        ok_ = false;
    }
    if (target_ != nullptr && ok_) {
        ok_ = target_->Write(bytes_.data(), bytes_.size());
        drained_ += bytes_.size();
        bytes_.clear();
    }
    end_ = bytes_.size();
    if (!ok_) return {};

    std::vector<uint8_t> header(kHeaderBytes, 0);
    std::memcpy(header.data(), "Vgm ", 4);
    // Offsets in the header count from their own field, hence the subtraction of each field's
    // place.
    Put32(header, 0x04, total - 0x04);
    Put32(header, 0x08, 0x161);
    Put32(header, 0x14, gd3 - 0x14);
    Put32(header, 0x18, at_);
    Put32(header, 0x1C, looped_ ? loopByte_ - 0x1C : 0);
    Put32(header, 0x20, looped_ ? at_ - loopSample_ : 0);
    Put32(header, 0x34, kHeaderBytes - 0x34);
    Put32(header, 0xA4, kChipClock);
    // With a target the start of the file has already gone out, so the caller gets the header to
    // put over the zeros there; in memory it is copied in and the whole file returned.
    if (target_ != nullptr) return header;
    std::copy(header.begin(), header.end(), bytes_.begin());
    return std::move(bytes_);
}

} // namespace plinkfold::play
