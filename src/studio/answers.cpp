/*
 * Builds the studio's JSON answer to a compile: the diagnostics, the track list, and for one
 * chosen track a summary and a piano roll. CompileAnswer settles the track number first, then
 * fetches that track's data, which the summary, the roll and the player's warnings all draw on.
 * Without that data the summary and the roll are null, while the compiler's messages are still
 * given. Ticks become seconds through the plan's clock, and a roll with too many notes is cut at a
 * tick, with a warning added to the diagnostics.
 */
#include "studio/answers.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "base/text.h"
#include "play/driver_model.h"
#include "play/psg.h"
#include "play/report.h"
#include "studio/instruments.h"

namespace plinkfold::studio {

using nlohmann::json;

namespace {

const char* SeverityName(Severity s) {
    switch (s) {
    case Severity::Error:
        return "error";
    case Severity::Warning:
        return "warning";
    default:
        return "info";
    }
}

// Adds the place to an item taken by value. The three keys are present even without a position, as
// an empty file name and zeros, so a reader need not test for them.
json Place(const std::optional<SourcePosition>& p, json item) {
    item["file"] = p ? p->file : "";
    item["line"] = p ? p->line : 0;
    item["column"] = p ? p->column : 0;
    return item;
}

json Diagnostics(const CompiledText& c, const TrackData* track) {
    json list = json::array();
    // One item a message, from its fields: a message that runs on into the next one's console
    // line is an item of its own here.
    for (const Diagnostic& d : c.Diagnostics().items) {
        // Progress and trace messages are left out of the list, so SeverityName's default case is
        // not reached by them.
        if (d.severity == Severity::Progress || d.severity == Severity::Trace) continue;
        json item = {
            {"severity", SeverityName(d.severity)}, {"text", d.text}, {"from", "compiler"}};
        if (!d.warning.empty()) item["name"] = d.warning; // -Wno-<name> turns it off
        list.push_back(Place(d.position, std::move(item)));
    }
    if (track != nullptr) {
        for (const play::DriverWarning& w : track->plan.warnings) {
            // A player warning carries an address in the compiled song rather than a source
            // position, so the source map is asked for the place.
            list.push_back(Place(c.Sources().At(w.address),
                                 {{"severity", "warning"},
                                  {"text", "channel " + std::to_string(w.channel) + " " + w.text},
                                  {"name", std::string(WarningName(w.kind))},
                                  {"from", "player"}}));
        }
    }
    return list;
}

// A warning of the studio's own, with no place.
json StudioWarning(const std::string& text) {
    return Place(std::nullopt, {{"severity", "warning"}, {"text", text}, {"from", "studio"}});
}

// Null stands for no tick, because 0 is a tick of its own: a loop may start there.
json OptionalTick(const std::optional<uint64_t>& t) {
    return t ? json(*t) : json(nullptr);
}

double Seconds(const play::SongPlan& plan, uint64_t tick) {
    return static_cast<double>(plan.ClockAt(tick)) / play::kChipClock;
}

json Summary(const play::SongView& song, int index, const TrackData& t) {
    const play::SongPlan& plan = t.plan;
    json channels = json::array();
    for (const play::ChannelReport& r : plan.channels) {
        // The tick keys are present for every channel, null when there is no value, but the keys
        // in seconds below are added only when their tick exists.
        json ch = {{"channel", r.channel},
                   {"name", song.LabelAt(r.start)},
                   {"endTick", OptionalTick(r.endTick)},
                   {"loopStart", OptionalTick(r.loopStart)},
                   {"loopLength", r.loopLength}};
        if (r.endTick) ch["endSeconds"] = Seconds(plan, *r.endTick);
        if (r.loopStart) {
            ch["loopSeconds"] = Seconds(plan, *r.loopStart);
            // Taken as the difference of two times in the song, because the clocks per tick can
            // change from span to span: a length in ticks has no fixed duration of its own.
            ch["loopLengthSeconds"] =
                Seconds(plan, *r.loopStart + r.loopLength) - Seconds(plan, *r.loopStart);
        }
        channels.push_back(std::move(ch));
    }
    json tempos = json::array();
    // A value no tempo has, so the first span that has clocks is listed.
    double last = -1;
    for (const auto& span : plan.spans) {
        const double bpm = t.roll.BeatsPerMinuteAt(span.tick);
        // Lists changes only: spans at 120, 120, 90, 120 give 120, 90, 120. A span with no clocks
        // per tick is passed over without touching `last`, so the same tempo after it is not
        // listed again.
        if (span.clocksPerTick == 0 || bpm == last) continue;
        last = bpm;
        tempos.push_back({{"tick", span.tick}, {"bpm", bpm}});
    }
    // at() throws for an index outside the list; CompileAnswer has brought it into range before
    // calling.
    const play::TrackEntry& entry = song.Tracks().at(static_cast<size_t>(index));
    return {{"tempo", song.Tempo()},
            {"bpm", play::BeatsPerMinute(song.Tempo())},
            {"ticksPerSecond", play::TicksPerSecond(song.Tempo())},
            {"tempos", std::move(tempos)},
            {"channels", std::move(channels)},
            {"loopTick", OptionalTick(plan.loopTick)},
            {"loopTicks", plan.loopTicks},
            {"loopSeconds", plan.loopTick ? json(Seconds(plan, *plan.loopTick)) : json(nullptr)},
            {"endTick", plan.endTick},
            {"endSeconds", Seconds(plan, plan.endTick)},
            {"stopped", plan.stopped},
            {"limited", plan.limited},
            {"text", play::TrackSummary(song, entry, plan, t.bars ? &*t.bars : nullptr)}};
}

// The tick before which the roll's notes, all channels together, are at most
// kMaxAnswerNotes; the roll's end when they all are.
uint64_t ShownUntil(const play::Roll& r) {
    // Notes at or after the roll's end are not counted, just as Roll() leaves them out when
    // `until` is that end.
    std::vector<uint64_t> ticks;
    for (const play::RollChannel& ch : r.channels)
        for (const play::RollNote& n : ch.notes)
            if (n.tick < r.endTick) ticks.push_back(n.tick);
    if (ticks.size() <= kMaxAnswerNotes) return r.endTick;
    // A full sort is not needed: this puts at that index the tick a sort would put there, with
    // none larger before it. If the bound were 3, ticks 0, 10, 10, 10, 20 would give 10, and only
    // the note at 0 would be shown, since notes of one tick are kept or cut together.
    std::nth_element(ticks.begin(), ticks.begin() + kMaxAnswerNotes, ticks.end());
    return ticks[kMaxAnswerNotes]; // the notes at that tick would pass the bound
}

json Roll(const CompiledText& c, const play::Roll& r, uint64_t until) {
    json files = json::array(); // other files that notes come from
    // Gives a file's index in `files`, adding the file when it is first met, so that each note
    // carries a small number instead of a path.
    auto fileIndex = [&](const std::string& f) {
        for (size_t i = 0; i < files.size(); ++i)
            if (files[i] == f) return static_cast<int>(i);
        files.push_back(f);
        return static_cast<int>(files.size()) - 1;
    };
    json spans = json::array();
    // Each span goes out as a pair of tick and tempo, with none filtered out, unlike the summary's
    // tempos.
    for (const auto& s : r.spans)
        spans.push_back({s.tick, r.BeatsPerMinuteAt(s.tick)});
    json channels = json::array();
    for (const play::RollChannel& ch : r.channels) {
        json notes = json::array();
        for (const play::RollNote& n : ch.notes) {
            // Stopping at the first note past the cut relies on the channel's notes being in tick
            // order.
            if (n.tick >= until) break;
            const bool here = n.source && n.source->file == c.Path();
            const long line = here ? n.source->line : 0;
            const long column = n.source ? n.source->column : 0;
            const int file = n.source && !here ? fileIndex(n.source->file) : -1;
            const long otherLine = n.source && !here ? n.source->line : 0;
            // A note is a bare array to keep the answer small, so its values are known by position
            // alone: changing their order changes the format for whoever reads it.
            notes.push_back({n.tick, n.length, n.held, n.note, n.volume, n.mode, n.tied ? 1 : 0,
                             line, column, file, otherLine, n.Silent() ? 1 : 0});
        }
        channels.push_back({{"channel", ch.channel},
                            {"name", ch.name},
                            {"low", ch.low},
                            {"high", ch.high},
                            {"endTick", OptionalTick(ch.endTick)},
                            {"loopStart", OptionalTick(ch.loopStart)},
                            {"loopLength", ch.loopLength},
                            {"notes", std::move(notes)}});
    }
    return {{"track", r.track},
            {"name", r.name},
            {"endTick", r.endTick},
            {"shownUntil", until},
            {"barTicks", play::kBarTicks},
            {"bars", r.bars}, // where the song's own bars begin; empty: bars of barTicks
            {"spans", std::move(spans)},
            {"loopTick", OptionalTick(r.loopTick)},
            {"loopTicks", r.loopTicks},
            {"stopped", r.stopped},
            {"files", std::move(files)},
            {"channels", std::move(channels)}};
}

} // namespace

json CompileAnswer(const CompiledText& compiled, int track) {
    const play::SongView* song = compiled.Song();
    json tracks = json::array();
    if (song != nullptr) {
        for (const play::TrackEntry& t : song->Tracks())
            tracks.push_back({{"index", t.index}, {"name", t.name}, {"subTrack", t.subTrack}});
        // A number outside the list falls back to the first track, and the answer's "track" tells
        // which one was taken. The test for a negative number comes first, as the cast would turn
        // it into a huge index.
        if (track < 0 || static_cast<size_t>(track) >= song->Tracks().size()) track = 0;
    }
    // Fetched only when there is a song, so wherever `data` is set below, `song` may be
    // dereferenced.
    const TrackData* data = song != nullptr ? compiled.Track(track) : nullptr;
    json answer = {{"song", song != nullptr},
                   {"problem", compiled.Problem()},
                   {"diagnostics", Diagnostics(compiled, data)},
                   {"tracks", std::move(tracks)},
                   {"track", track}};
    answer["summary"] = data != nullptr ? Summary(*song, track, *data) : json(nullptr);
    answer["roll"] = nullptr;
    // The run was cut short by time, so the plan itself ends early. This is separate from the cut
    // by note count below, and an answer can carry both warnings.
    if (data != nullptr && data->plan.timeCut) {
        const uint64_t cut = *data->plan.timeCut;
        answer["diagnostics"].push_back(StudioWarning(
            Strprintf("the song's run took longer than a compile may take (%g s): the summary "
                      "and the roll stop at tick %llu (%.1f s into the song); export takes the "
                      "whole song",
                      std::chrono::duration<double>(compiled.RunTime()).count(),
                      static_cast<unsigned long long>(cut), Seconds(data->plan, cut))));
    }
    if (data != nullptr) {
        const uint64_t until = ShownUntil(data->roll);
        answer["roll"] = Roll(compiled, data->roll, until);
        // `until` equals the roll's end when nothing was cut, so a smaller value means notes are
        // missing from the answer.
        if (until < data->roll.endTick) {
            answer["diagnostics"].push_back(StudioWarning(
                Strprintf("the roll shows the first %zu notes, up to tick %llu of %llu; playing "
                          "and export take the whole song",
                          kMaxAnswerNotes, static_cast<unsigned long long>(until),
                          static_cast<unsigned long long>(data->roll.endTick))));
        }
    }
    // Depends on the song alone, so the instruments are given even when the track has no data.
    answer["instruments"] = song != nullptr ? InstrumentsAnswer(*song) : json(nullptr);
    return answer;
}

} // namespace plinkfold::studio
