// Bar numbers from a song's own bar lines (|): the bars of the track's first channel that
// has bar lines, and past its last bar line more bars of the last one's length.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compile/compile.h"

namespace plinkfold::play {

class BarRuler {
  public:
    // The ruler of a track's bar lines; none when no channel of it has any.
    static std::optional<BarRuler> Of(const TrackBars& bars);
    // From the ticks at which the bars after the first begin.
    explicit BarRuler(std::vector<uint64_t> lines);

    // The bar (from 1) the tick falls in, and the ticks from its start.
    std::pair<uint64_t, uint64_t> BarAt(uint64_t tick) const;
    // "bar 3", or "bar 3 + 24 ticks" inside it.
    std::string Text(uint64_t tick) const;
    // The tick at which each bar begins, from 0 up to `end`.
    std::vector<uint64_t> StartsUpTo(uint64_t end) const;

  private:
    uint64_t LastLength() const;
    std::vector<uint64_t> lines_; // increasing, above 0
};

} // namespace plinkfold::play
