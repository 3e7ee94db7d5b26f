// The bar checks: a channel's bars, as its bar lines (|) mark them, against its first full
// bar, and the bars of a track's channels against each other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/diagnostic.h"
#include "song/song.h"

namespace plinkfold {

// The bars of one channel that its bar lines close: bar n (from 1) runs from the tick of bar
// line n - 1 (0 for the first) to the tick of bar line n. The first full bar is the first
// one, or the second when the first is shorter (a pickup); it sets the length of the others.
struct BarMeasure {
    size_t referenceBar = 0; // 1-based; 0 when no bar is closed
    uint64_t referenceTicks = 0;
    std::vector<size_t> wrong; // 0-based indexes of the bar lines closing bars of another length
};
BarMeasure MeasureBars(const std::vector<BarLine>& bars);

// A length in ticks as a musician counts it: "4 quarter notes", "1.5 quarter notes", "7 ticks".
std::string TicksInBeats(uint64_t ticks);

// Warns at the bar line of each bar whose ticks differ from the first full bar's (once for
// each | of the source, however often a repeat plays it).
void CheckBarLengths(const std::vector<BarLine>& bars, int channel, Reporter& report);

// Warns where bar n of a channel starts at another tick than bar n of the track's first
// channel with bar lines: at the first such bar of each channel, before any bar that
// CheckBarLengths has reported in either.
void CheckBarsInStep(const Track& track, Reporter& report);

} // namespace plinkfold
