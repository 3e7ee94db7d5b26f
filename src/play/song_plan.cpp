#include "play/song_plan.h"

#include <algorithm>
#include <numeric>

#include "play/track_run.h"

namespace plinkfold::play {

uint64_t SongPlan::ClockAt(uint64_t tick) const {
    // Past the run, a track that loops goes on round its loop.
    if (tick > runTicks && loopTick && loopTicks > 0 && *loopTick + loopTicks <= runTicks) {
        const uint64_t rounds = (tick - *loopTick) / loopTicks;
        const uint64_t round = RunClockAt(*loopTick + loopTicks) - RunClockAt(*loopTick);
        return RunClockAt(tick - rounds * loopTicks) + rounds * round;
    }
    return RunClockAt(tick);
}

uint64_t SongPlan::RunClockAt(uint64_t tick) const {
    if (spans.empty()) return 0;
    // the last span that starts at or before the tick; ticks past the run go on at its rate
    auto it = std::upper_bound(spans.begin(), spans.end(), tick,
                               [](uint64_t t, const TempoSpan& s) { return t < s.tick; });
    const TempoSpan& s = it == spans.begin() ? spans.front() : *(it - 1);
    return s.clock + (tick - s.tick) * s.clocksPerTick;
}

void SongPlan::RecordChange(uint64_t tick, uint64_t clock) {
    if (spans.empty()) {
        spans.push_back({tick, clock, 0});
        return;
    }
    TempoSpan& last = spans.back();
    if (last.clocksPerTick == 0) {
        last.clocksPerTick = (clock - last.clock) / std::max<uint64_t>(tick - last.tick, 1);
        return;
    }
    // Off the span's rate (Record() looked): the tick before this one had another length, and
    // a span starts with it.
    const uint64_t prevClock = last.clock + (tick - 1 - last.tick) * last.clocksPerTick;
    spans.push_back({tick - 1, prevClock, clock - prevClock});
}

namespace {

// The song's end: every channel ended, or the looping ones played `loops` times.
uint64_t EndOfLoops(const std::vector<ChannelReport>& channels, int loops) {
    uint64_t end = 0;
    for (const ChannelReport& r : channels) {
        if (r.loopStart)
            end = std::max(end,
                           *r.loopStart + static_cast<uint64_t>(std::max(loops, 1)) * r.loopLength);
        else if (r.endTick)
            end = std::max(end, *r.endTick);
    }
    return end;
}

// Runs through the quiet ticks ahead (see Driver::QuietTicks) in one go, as far as the run
// would go tick by tick: up to tick `tickLimit` or the first tick at `clockLimit`.
void SkipQuiet(Driver& d, SongPlan& plan, uint64_t tickLimit, uint64_t clockLimit) {
    uint64_t ticks = d.QuietTicks();
    if (ticks == 0 || d.Ticks() >= tickLimit || d.Clock() >= clockLimit) return;
    const uint64_t length = d.TickLength();
    ticks =
        std::min({ticks, tickLimit - d.Ticks(), (clockLimit - d.Clock() + length - 1) / length});
    d.SkipQuiet(ticks);
    plan.Record(d.Ticks(), d.Clock());
}

} // namespace

std::optional<SongPlan> WithLoops(const SongPlan& plan, int loops) {
    if (plan.loops && !plan.loopTick) return std::nullopt;
    SongPlan again = plan;
    if (!plan.stopped && !plan.limited) again.endTick = EndOfLoops(plan.channels, loops);
    return again;
}

PlanGoal SettlePlan(SongPlan& plan, const Driver& d, int loops) {
    plan.stopped = d.Stopped();
    plan.channels = d.Reports();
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
        end = d.Ticks();
        plan.loops = false;
    }
    if (plan.limited) end = d.Ticks();
    plan.endTick = end;
    PlanGoal goal;
    // A track that loops runs once round its whole loop: the ticks after it take the clocks
    // of the ticks one loop before.
    goal.tick = plan.loops && lined ? loopTick + loopTicks : end;
    if (plan.loops && lined) {
        goal.loopTick = loopTick;
        goal.loopTicks = loopTicks;
    }
    return goal;
}

void ClosePlan(SongPlan& plan, Driver& d, const PlanGoal& goal, bool outOfTime) {
    plan.runTicks = d.Ticks();
    if (outOfTime) {
        // Out of time before the song's end: the plan ends where the run stopped.
        plan.timeCut = d.Ticks();
        plan.endTick = std::min(plan.endTick, d.Ticks());
        plan.limited = true;
    }
    if (goal.loopTick && *goal.loopTick + goal.loopTicks <= d.Ticks()) {
        plan.loopTick = goal.loopTick;
        plan.loopTicks = goal.loopTicks;
    }
    plan.warnings = d.TakeWarnings();
    plan.tempoChanges = d.TakeTempoChanges();
    plan.seen = d.TakeSeen();
}

SongPlan PlanTrack(const SongView& song, int track, int loops, uint64_t clockLimit, NoteSink* notes,
                   Deadline* deadline) {
    SongPlan plan;
    bool outOfTime = false;
    auto inTime = [&] {
        outOfTime = outOfTime || (deadline != nullptr && deadline->Passed());
        return !outOfTime;
    };
    TrackRun run(song, track, nullptr, 0, notes);
    Driver& d = run.Run();
    // First until every channel has ended or shown its loop...
    plan.Record(0, 0);
    while (!d.Settled() && d.Clock() < clockLimit && inTime()) {
        d.Tick();
        plan.Record(d.Ticks(), d.Clock());
        if (!d.Settled()) SkipQuiet(d, plan, UINT64_MAX, clockLimit);
    }
    // ...then on to the song's end, so that every tick up to it has its clock.
    const PlanGoal goal = SettlePlan(plan, d, loops);
    while (d.Ticks() < goal.tick && d.Clock() < clockLimit && !d.Finished() && inTime()) {
        d.Tick();
        plan.Record(d.Ticks(), d.Clock());
        SkipQuiet(d, plan, goal.tick, clockLimit);
    }
    ClosePlan(plan, d, goal, outOfTime);
    return plan;
}

} // namespace plinkfold::play
