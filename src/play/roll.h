// The piano roll of a track: each channel's notes and rests over ticks (pitch, length,
// volume, the place in the source each was written), its loop point, the bar lines and the
// tempo. `plinkfold-play --roll` draws it as SVG; the studio sends it to its page.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/diagnostic.h"
#include "play/song_plan.h"
#include "play/song_source.h"
#include "play/song_view.h"

namespace plinkfold::play {

inline constexpr uint32_t kBarTicks = 192; // a bar of four quarter notes: one whole note

// The most notes one roll collects, all channels together: far above any real song's roll.
// Past it the roll stops at the tick where the bound was reached (Roll::cutTick).
inline constexpr size_t kMaxRollNotes = 1000000;

struct RollNote {
    uint64_t tick = 0;
    uint32_t length = 0; // ticks to the next note or rest
    uint32_t held = 0;   // ticks it sounds (the key down), at most its length
    int note = -1;       // -1 for a rest; a note number (C4 = 48), or the drum (0-11) in mode 1
    int volume = 0;      // V, 0-31
    int mode = 0;        // 0 tone, 1 drum, 2 noise
    bool tied = false;   // goes on from the note before it
    bool heard = false;  // the chip got an output level above 0 while it played
    uint32_t address = 0;
    const SourcePosition* source = nullptr; // in the roll's places; null when not known
    bool IsRest() const { return note < 0; }
    // A note that sounds at level 0 all along (a volume or an envelope that stays at 0).
    bool Silent() const { return !IsRest() && !heard; }
};

struct RollChannel {
    int channel = 0;  // 1-6
    std::string name; // the label at its start
    std::vector<RollNote> notes;
    std::optional<uint64_t> endTick;
    std::optional<uint64_t> loopStart;
    uint64_t loopLength = 0;
    // The lowest and highest note of its tones, drums and noises (0 and 0 when none).
    int low = 0, high = 0;
};

struct Roll {
    int track = 0;
    std::string name;
    bool subTrack = false;
    // The roll spans ticks 0 to endTick: every channel to its end or once round its loop,
    // and the loop of the whole track when it has one.
    uint64_t endTick = 0;
    std::vector<RollChannel> channels;
    std::vector<SongPlan::TempoSpan> spans; // the clock of the ticks, from the plan
    std::optional<uint64_t> loopTick;       // the whole track repeats from here...
    uint64_t loopTicks = 0;                 // ...every so many ticks
    bool stopped = false;                   // a fade-out stops the song at endTick
    // Set when the notes passed kMaxRollNotes, or the plan's run ran out of time
    // (SongPlan::timeCut): the roll stops here (endTick) before the song's end.
    std::optional<uint64_t> cutTick;
    // Where its bars begin, from the song's bar lines (BarRuler::StartsUpTo); empty: bars of
    // kBarTicks.
    std::vector<uint64_t> bars;
    // The places in the source the notes point at, each once (shared by copies of the roll).
    std::shared_ptr<const std::deque<SourcePosition>> places;

    // Quarter notes a minute at a tick.
    double BeatsPerMinuteAt(uint64_t tick) const;
};

// Collects the notes of a run for a roll: attached to any run that goes at least as far as
// the roll's end (the plan's own run does), so that the roll needs no run of its own.
class RollNotes : public NoteSink {
  public:
    // `sources` (may be null) gives each note its place in the source.
    explicit RollNotes(const SourceMap* sources);
    void Note(const NoteEvent& e) override;
    void Level(int channel, int level) override;
    // The roll of entry `track` as `plan` found it, with the notes collected before its end.
    Roll Make(const SongView& song, int track, const SongPlan& plan);

  private:
    const SourceMap* sources_;
    std::array<std::vector<RollNote>, 6> notes_; // by channel
    std::shared_ptr<std::deque<SourcePosition>> places_;
    std::unordered_map<uint32_t, const SourcePosition*> placeOf_; // by note address
    size_t count_ = 0;                                            // notes kept
    std::optional<uint64_t> cut_; // the tick of the first note past kMaxRollNotes
};

// The roll of entry `track` as `plan` (from PlanTrack) found it, from a run of its own;
// `sources` gives each note its place in the source.
Roll MakeRoll(const SongView& song, int track, const SongPlan& plan,
              const SourceMap* sources = nullptr);

// A track's plan and its roll from one run (stopped where `deadline`, when set, passes: the
// roll then ends at the plan's timeCut).
struct PlannedRoll {
    SongPlan plan;
    Roll roll;
};
PlannedRoll PlanWithRoll(const SongView& song, int track, int loops, uint64_t clockLimit,
                         const SourceMap* sources = nullptr, Deadline* deadline = nullptr);

// The roll as an SVG picture: a lane a channel with its notes, bar lines, the loop points,
// the tempo and a volume line under each lane. Drawn in blocks into `write`, so the picture
// is never held whole; false as soon as a write fails.
using RollWriter = std::function<bool(std::string_view)>;
bool RollSvg(const Roll& roll, const RollWriter& write);
// The same picture as one string (for small rolls and tests).
std::string RollSvg(const Roll& roll);

// The name of a note number as the roll shows it ("C4", "F#5"), or of a drum ("drum D").
std::string RollNoteName(const RollNote& n);

} // namespace plinkfold::play
