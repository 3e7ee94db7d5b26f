// What playing a track will take: a dry run of the driver model that finds where each
// channel ends or loops, the clock of every tick, and where the rendered audio ends.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "play/deadline.h"
#include "play/driver_model.h"

namespace plinkfold::play {

struct SongPlan {
  public:
    std::vector<ChannelReport> channels;
    std::vector<DriverWarning> warnings;
    std::vector<TempoChange> tempoChanges;
    CommandsSeen seen;
    // The clock of every tick run, as spans of ticks of one length: a new span where the
    // tempo changed.
    struct TempoSpan {
        uint64_t tick = 0;
        uint64_t clock = 0;
        uint64_t clocksPerTick = 0;
    };
    std::vector<TempoSpan> spans;
    // The clock at which tick `tick` starts.
    void Record(uint64_t tick, uint64_t clock) {
        if (!spans.empty()) {
            const TempoSpan& last = spans.back();
            if (last.clocksPerTick != 0 &&
                last.clock + (tick - last.tick) * last.clocksPerTick == clock)
                return; // on at the span's rate
        }
        RecordChange(tick, clock);
    }
    bool stopped = false; // a fade-out stopped the song
    bool limited = false; // a channel still played at the time limit
    // The song end: every channel ended, or the looping ones played `loops` times.
    uint64_t endTick = 0;
    bool loops = false; // at least one channel loops for ever: the audio fades out
    // One loop of the whole track (for a VGM loop), when its channels' loops line up within
    // the time limit: from loopTick for loopTicks ticks.
    std::optional<uint64_t> loopTick;
    uint64_t loopTicks = 0;

    uint64_t runTicks = 0; // the ticks the plan's run went through
    // Set when the run's deadline passed: the run stopped at this tick, and the plan ends
    // there (limited when a channel had not yet ended or looped).
    std::optional<uint64_t> timeCut;

    // Chip clock of a tick (the clock at which it starts). Past the run, ticks go round the
    // track's loop when the run went once round it, and on at the last tempo otherwise.
    uint64_t ClockAt(uint64_t tick) const;

  private:
    // Record() for a tick off the last span's rate, or with no rate yet.
    void RecordChange(uint64_t tick, uint64_t clock);
    uint64_t RunClockAt(uint64_t tick) const;
};

// Plans entry `track`, running no further than `clockLimit` chip clocks; `notes`, when set,
// is told of every note of the run. With a `deadline` the run also stops where it passes
// (checked every tick; SongPlan::timeCut).
SongPlan PlanTrack(const SongView& song, int track, int loops, uint64_t clockLimit,
                   NoteSink* notes = nullptr, Deadline* deadline = nullptr);

// The steps of a plan's run, for a run that does more on the way (render.cpp). Once the run
// has settled (Driver::Settled(), or the limit): what the plan knows, and the tick that the run
// goes on to so that every tick up to the song's end has its clock.
struct PlanGoal {
    uint64_t tick = 0;
    std::optional<uint64_t> loopTick; // the whole track's loop, when its channels' loops line up
    uint64_t loopTicks = 0;
};
PlanGoal SettlePlan(SongPlan& plan, const Driver& d, int loops);
// Once the run has gone on to the goal's tick (or the limit, or the end of every channel).
// `outOfTime`: a deadline stopped it.
void ClosePlan(SongPlan& plan, Driver& d, const PlanGoal& goal, bool outOfTime = false);

// The same plan for `loops` loops, when its run holds every clock that takes (the whole
// track's loop went round once, or nothing loops); nullopt when another run is needed.
std::optional<SongPlan> WithLoops(const SongPlan& plan, int loops);

} // namespace plinkfold::play
