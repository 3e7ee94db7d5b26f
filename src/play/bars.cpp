/*
 * Turns one channel's bar lines into bar numbers. Of() picks the channel, and the constructor
 * leaves its ticks sorted and distinct, which the other methods rely on. Past the last line
 * BarAt() counts on in steps of LastLength().
 */
#include "play/bars.h"

#include <algorithm>

#include "base/text.h"

namespace plinkfold::play {

std::optional<BarRuler> BarRuler::Of(const TrackBars& bars) {
    // The search begins at index 1, so bar lines in channels[0] are ignored.
    for (size_t n = 1; n < bars.channels.size(); ++n)
        if (!bars.channels[n].empty()) return BarRuler(bars.channels[n]);
    return std::nullopt;
}

BarRuler::BarRuler(std::vector<uint64_t> lines) : lines_(std::move(lines)) {
    std::sort(lines_.begin(), lines_.end());
    // unique() drops only neighbouring duplicates, so the sort must come first. A repeated last
    // line would give LastLength() 0, by which BarAt() divides.
    lines_.erase(std::unique(lines_.begin(), lines_.end()), lines_.end());
    // A line at 0 would make tick 0 fall in bar 2.
    std::erase(lines_, uint64_t{0});
}

uint64_t BarRuler::LastLength() const {
    if (lines_.empty()) return 0;
    return lines_.size() == 1 ? lines_[0] : lines_.back() - lines_[lines_.size() - 2];
}

std::pair<uint64_t, uint64_t> BarRuler::BarAt(uint64_t tick) const {
    auto after = std::upper_bound(lines_.begin(), lines_.end(), tick);
    const auto passed = static_cast<uint64_t>(after - lines_.begin());
    if (after != lines_.end() || lines_.empty())
        return {passed + 1, tick - (passed == 0 ? 0 : lines_[passed - 1])};
    // Past the last bar line: bars of the last one's length.
    const uint64_t length = LastLength(), beyond = tick - lines_.back();
    return {passed + 1 + beyond / length, beyond % length};
}

std::string BarRuler::Text(uint64_t tick) const {
    auto [bar, into] = BarAt(tick);
    if (into == 0) return Strprintf("bar %llu", static_cast<unsigned long long>(bar));
    return Strprintf("bar %llu + %llu ticks", static_cast<unsigned long long>(bar),
                     static_cast<unsigned long long>(into));
}

std::vector<uint64_t> BarRuler::StartsUpTo(uint64_t end) const {
    std::vector<uint64_t> starts{0};
    for (uint64_t t : lines_)
        if (t <= end) starts.push_back(t);
    const uint64_t length = LastLength();
    // No lines: a step of 0 would only repeat the same start.
    if (length == 0) return starts;
    constexpr size_t kMost = size_t{1} << 16; // a picture's worth, whatever the song
    for (uint64_t t = starts.back() + length; t <= end && starts.size() < kMost; t += length)
        starts.push_back(t);
    return starts;
}

} // namespace plinkfold::play
