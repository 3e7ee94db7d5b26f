#include "play/song_plan.h"

#include <algorithm>
#include <numeric>

namespace plinkfold::play {

uint64_t SongPlan::clockAt(uint64_t tick) const {
    if (tick < tickClock.size()) return tickClock[tick];
    if (tickClock.size() < 2) return tickClock.empty() ? 0 : tickClock.back();
    uint64_t last = tickClock.back();
    uint64_t step = last - tickClock[tickClock.size() - 2];
    return last + (tick - (tickClock.size() - 1)) * step;
}

SongPlan planTrack(const SongView& song, int track, int loops, uint64_t clockLimit) {
    SongPlan plan;
    Driver d(song, track, nullptr);
    // First until every channel has ended or shown its loop...
    plan.tickClock.push_back(0);
    while (!d.settled() && d.clock() < clockLimit) {
        d.tick();
        plan.tickClock.push_back(d.clock());
    }
    plan.stopped = d.stopped();
    plan.channels = d.reports();
    // ...then on to the song's end, so that every tick up to it has its clock.
    uint64_t end = 0, loopTick = 0, loopTicks = 1;
    bool lined = true;
    for (const ChannelReport& r : plan.channels) {
        if (r.loopStart) {
            plan.loops = true;
            end = std::max(end,
                           *r.loopStart + static_cast<uint64_t>(std::max(loops, 1)) * r.loopLength);
            loopTick = std::max(loopTick, *r.loopStart);
            loopTicks = std::lcm(loopTicks, r.loopLength);
            if (loopTicks > (1ull << 32)) lined = false;
        } else if (r.endTick) {
            end = std::max(end, *r.endTick);
            loopTick = std::max(loopTick, *r.endTick);
        } else {
            plan.limited = true;
        }
    }
    if (plan.stopped) {
        end = d.ticks();
        plan.loops = false;
    }
    if (plan.limited) end = d.ticks();
    uint64_t need = std::max(end, plan.loops && lined ? loopTick + loopTicks : 0);
    while (d.ticks() < need && d.clock() < clockLimit && !d.finished()) {
        d.tick();
        plan.tickClock.push_back(d.clock());
    }
    plan.endTick = end;
    if (plan.loops && lined && loopTick + loopTicks <= d.ticks()) {
        plan.loopTick = loopTick;
        plan.loopTicks = loopTicks;
    }
    plan.warnings = d.warnings();
    plan.seen = d.seen();
    return plan;
}

} // namespace plinkfold::play
