/*
 * Turns the ticks of a channel's bar lines into bar lengths and reports the bars that do not fit.
 * MeasureBars picks the reference bar and lists the deviating ones; CheckBarLengths words that
 * list as warnings, and CheckBarsInStep uses it to know how far two channels can be compared.
 * Nothing is kept between calls: both checks measure afresh and send their warnings under the same
 * kind, so turning that kind off skips both.
 */
#include "mml/bars.h"

#include <algorithm>
#include <set>

namespace plinkfold {

namespace {

// Needs i below bars.size() and ticks that never fall from one line to the next, as the
// subtraction is unsigned. Lines at 48 and 240 give bars of 48 and 192.
uint64_t BarTicks(const std::vector<BarLine>& bars, size_t i) {
    return bars[i].tick - (i == 0 ? 0 : bars[i - 1].tick);
}

// The first bar line (0-based) from which a channel's bars are reported, or its bar count.
size_t FirstWrong(const std::vector<BarLine>& bars) {
    BarMeasure m = MeasureBars(bars);
    // MeasureBars adds indexes in rising order, so the front is the earliest.
    return m.wrong.empty() ? bars.size() : m.wrong.front();
}

} // namespace

BarMeasure MeasureBars(const std::vector<BarLine>& bars) {
    BarMeasure m;
    if (bars.empty()) return m;
    size_t first = 0;
    // Lines at 48, 240 and 432 make bars of 48, 192 and 192: bar 2 becomes the reference. A first
    // bar as long as the second, or longer, stays the reference itself.
    if (bars.size() >= 2 && BarTicks(bars, 0) < BarTicks(bars, 1)) first = 1; // a pickup
    m.referenceBar = first + 1;
    m.referenceTicks = BarTicks(bars, first);
    // Starting after the reference keeps a pickup out of the wrong bars.
    for (size_t i = first + 1; i < bars.size(); ++i)
        if (BarTicks(bars, i) != m.referenceTicks) m.wrong.push_back(i);
    return m;
}

namespace {

// "4 quarter notes (192 ticks)", or "7 ticks" alone.
std::string WithTicks(uint64_t ticks) {
    std::string beats = TicksInBeats(ticks);
    if (beats.find("tick") != std::string::npos) return beats;
    return beats + Strprintf(" (%llu ticks)", static_cast<unsigned long long>(ticks));
}

} // namespace

std::string TicksInBeats(uint64_t ticks) {
    constexpr uint64_t kQuarter = 48;
    auto count = static_cast<unsigned long long>(ticks);
    if (ticks % kQuarter == 0)
        return Strprintf("%llu quarter note%s", count / kQuarter, ticks == kQuarter ? "" : "s");
    // Whole quarters have returned above, so the remainder here is exactly 24: 72 ticks give 72 /
    // 48 = 1 and the text "1.5 quarter notes".
    if (ticks % (kQuarter / 2) == 0) return Strprintf("%llu.5 quarter notes", count / kQuarter);
    return Strprintf("%llu tick%s", count, ticks == 1 ? "" : "s");
}

void CheckBarLengths(const std::vector<BarLine>& bars, int channel, Reporter& report) {
    if (!report.Wants(Warning::BarLength)) return;
    BarMeasure m = MeasureBars(bars);
    std::set<std::pair<std::string, std::pair<long, long>>> warned; // one warning a |
    for (size_t i : m.wrong) {
        const auto& at = bars[i].at;
        // A bar line without a position cannot be told from another, so it is warned each time.
        if (at && !warned.insert({at->file, {at->line, at->column}}).second) continue;
        const uint64_t ticks = BarTicks(bars, i);
        report.Warn(Warning::BarLength,
                    Strprintf("Bar %zu of channel %d has %s, bar %zu %s: %s %s", i + 1, channel,
                              WithTicks(ticks).c_str(), m.referenceBar,
                              WithTicks(m.referenceTicks).c_str(),
                              TicksInBeats(ticks > m.referenceTicks ? ticks - m.referenceTicks
                                                                    : m.referenceTicks - ticks)
                                  .c_str(),
                              ticks > m.referenceTicks ? "too many" : "missing"),
                    at);
    }
}

void CheckBarsInStep(const Track& track, Reporter& report) {
    if (!report.Wants(Warning::BarLength)) return;
    const Channel* first = nullptr;
    int firstNumber = 0;
    for (int n = 1; n <= 6; ++n) {
        const auto& slot = track.channels[static_cast<size_t>(n)];
        if (!slot || slot->bars.empty()) continue;
        if (first == nullptr) {
            first = &*slot;
            firstNumber = n;
            continue;
        }
        // Bars from the first wrong one on are left out, since their shift follows from the length
        // already reported.
        const size_t upTo = std::min({FirstWrong(first->bars), FirstWrong(slot->bars),
                                      first->bars.size(), slot->bars.size()});
        for (size_t i = 0; i < upTo; ++i) {
            const uint64_t mine = slot->bars[i].tick, theirs = first->bars[i].tick;
            if (mine == theirs) continue;
            // Bar line i, counted from 0, closes bar i + 1, so the bar that starts there is i + 2.
            report.Warn(
                Warning::BarLength,
                Strprintf("Bar %zu of channel %d starts at tick %llu, bar %zu of channel "
                          "%d at tick %llu: the channels are %s out of step",
                          i + 2, n, static_cast<unsigned long long>(mine), i + 2, firstNumber,
                          static_cast<unsigned long long>(theirs),
                          TicksInBeats(mine > theirs ? mine - theirs : theirs - mine).c_str()),
                slot->bars[i].at);
            break;
        }
    }
}

} // namespace plinkfold
