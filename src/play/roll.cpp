/*
 * Turns the notes of a driver run into a piano roll and draws that roll as SVG. The run reports
 * notes and output levels to a collector, which files them by channel; once a plan is known, the
 * collector works out where the roll ends, drops later notes and moves the rest into the result.
 * The run can be the planning run itself or a second one made for the roll. Drawing takes two
 * passes over the finished roll, first measuring every label to fix the width, then writing the
 * picture out in blocks.
 */
#include "play/roll.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/text.h"
#include "format/layout.h"
#include "format/notes.h"
#include "play/track_run.h"

namespace plinkfold::play {

// Needs the spans sorted by tick. The search finds the first span that starts after the tick, and
// the one before it is in force: with spans at 0 and 96, tick 95 takes the first and tick 96 the
// second. A tick before the first span uses the first. The result is 0 when there are no spans or
// the span has no rate yet, so callers must not divide by it unchecked.
double Roll::BeatsPerMinuteAt(uint64_t tick) const {
    auto it = std::upper_bound(spans.begin(), spans.end(), tick,
                               [](uint64_t t, const SongPlan::TempoSpan& s) { return t < s.tick; });
    if (it != spans.begin()) --it;
    if (it == spans.end() || it->clocksPerTick == 0) return 0;
    return BeatsPerMinuteOfTicks(it->clocksPerTick);
}

RollNotes::RollNotes(const SourceMap* sources)
    : sources_(sources), places_(std::make_shared<std::deque<SourcePosition>>()) {}

void RollNotes::Note(const NoteEvent& e) {
    // The cut is final: once it is set, later notes on every channel are dropped, so no channel
    // runs on past the others.
    if (e.channel < 1 || e.channel > 6 || cut_) return;
    if (count_ == kMaxRollNotes) {
        // Notes come in the order of their ticks: the roll stops before this one's tick.
        cut_ = e.tick;
        return;
    }
    ++count_;
    RollNote n;
    n.tick = e.tick;
    n.length = e.length;
    // Drawing and tooltips rely on a note never sounding longer than the gap to the next one.
    n.held = std::min(e.held, e.length);
    n.note = e.note;
    n.volume = e.volume;
    n.mode = e.mode;
    n.tied = e.tied;
    n.address = e.address;
    if (sources_ != nullptr) {
        // Each address is looked up once, however often a loop plays it. The entry starts as null
        // and stays so when no place is found, so a failed lookup is not tried again either.
        auto [it, fresh] = placeOf_.emplace(e.address, nullptr);
        if (fresh) {
            if (auto place = sources_->At(e.address)) {
                // Notes keep plain pointers to these elements. Appending to a deque leaves its
                // elements where they are; a vector would move them as it grows and leave the
                // pointers dangling.
                places_->push_back(std::move(*place));
                it->second = &places_->back();
            }
        }
        n.source = it->second;
    }
    notes_[static_cast<size_t>(e.channel - 1)].push_back(n);
}

// Marks the latest note kept on the channel, so a level must arrive after the note it belongs to.
// The mark is never taken back: one level above 0 is enough, whatever follows. A level before the
// channel's first note has nothing to mark and is dropped.
void RollNotes::Level(int channel, int level) {
    if (channel < 1 || channel > 6 || level <= 0 || cut_) return; // past the cut: not its notes
    std::vector<RollNote>& notes = notes_[static_cast<size_t>(channel - 1)];
    if (!notes.empty()) notes.back().heard = true;
}

namespace {

// Where a roll of `plan` ends: every channel at its end or once round its loop, the loop of
// the whole track once round, or where a fade-out stops the song; where the plan ran out of
// time (SongPlan::timeCut) before that, there.
uint64_t RollEnd(const SongPlan& plan) {
    // The furthest channel decides: one that loops from tick 192 for 768 ticks reaches 960, so
    // another that ends at 384 leaves the end at 960.
    uint64_t end = 0;
    for (const ChannelReport& r : plan.channels) {
        if (r.loopStart)
            end = std::max(end, *r.loopStart + r.loopLength);
        else if (r.endTick)
            end = std::max(end, *r.endTick);
        else
            end = std::max(end, plan.endTick); // still playing where the plan stopped
    }
    // The whole track's loop can be longer than any channel's own, since SettlePlan takes the
    // least common multiple: loops of 192 and 288 ticks line up only after 576.
    if (plan.loopTick) end = std::max(end, *plan.loopTick + plan.loopTicks);
    // Replaces the maximum instead of joining it, because a fade-out can stop the song before a
    // channel has gone once round its loop.
    if (plan.stopped) end = plan.endTick;
    if (plan.timeCut) end = std::min(end, *plan.timeCut);
    return end;
}

} // namespace

// Call it once, after the run: the notes are moved out of the collector, not copied. The plan's
// channels must be numbered 1 to 6, as they index the note lists.
Roll RollNotes::Make(const SongView& song, int track, const SongPlan& plan) {
    Roll roll;
    const TrackEntry& entry = song.Tracks().at(static_cast<size_t>(track));
    roll.track = track;
    roll.name = entry.name;
    roll.subTrack = entry.subTrack;
    roll.spans = plan.spans;
    roll.stopped = plan.stopped;
    roll.loopTick = plan.loopTick;
    roll.loopTicks = plan.loopTicks;
    // Shared ownership keeps the notes' source pointers valid after the collector is gone.
    roll.places = places_;
    uint64_t end = RollEnd(plan);
    // A plan out of time ends where its run stopped, before the song's end.
    if (plan.timeCut && *plan.timeCut == end) roll.cutTick = end;
    // A cut at or past the end lost no note that belongs in the roll, so only an earlier one
    // shortens it.
    if (cut_ && *cut_ < end) {
        end = *cut_;
        roll.cutTick = end;
    }
    roll.endTick = end;
    for (const ChannelReport& r : plan.channels) {
        RollChannel c;
        c.channel = r.channel;
        c.name = song.LabelAt(r.start);
        c.endTick = r.endTick;
        c.loopStart = r.loopStart;
        c.loopLength = r.loopLength;
        std::vector<RollNote>& notes = notes_[static_cast<size_t>(r.channel - 1)];
        // the notes that start before the roll's end, kept in as little room as they take
        auto past = std::find_if(notes.begin(), notes.end(),
                                 [end](const RollNote& n) { return n.tick >= end; });
        // Notes are stored in tick order, so everything from the first late one onwards can go. A
        // note that starts before the end but lasts beyond it keeps its full length here; drawing
        // clips it.
        notes.erase(past, notes.end());
        notes.shrink_to_fit();
        c.notes = std::move(notes);
        // Without this flag the initial 0 would win every minimum. Notes 50, 47 and 55 give low 47
        // and high 55.
        bool any = false;
        for (const RollNote& n : c.notes) {
            if (n.IsRest()) continue;
            c.low = any ? std::min(c.low, n.note) : n.note;
            c.high = any ? std::max(c.high, n.note) : n.note;
            any = true;
        }
        roll.channels.push_back(std::move(c));
    }
    return roll;
}

// The collector is declared before the run because the run holds a pointer to it and must not
// outlive it. The loop stops at the same end that Make() works out from the plan, or earlier when
// Tick() returns false.
Roll MakeRoll(const SongView& song, int track, const SongPlan& plan, const SourceMap* sources) {
    RollNotes notes(sources);
    const uint64_t end = RollEnd(plan);
    TrackRun run(song, track, nullptr, 0, &notes);
    Driver& d = run.Run();
    while (d.Ticks() < end && d.Tick()) {
    }
    return notes.Make(song, track, plan);
}

// The plan must be complete before Make() reads it. The planning run may go beyond the roll's end,
// and Make() drops the notes collected there. More loops move the plan's end but not the roll's,
// which still goes once round.
PlannedRoll PlanWithRoll(const SongView& song, int track, int loops, uint64_t clockLimit,
                         const SourceMap* sources, Deadline* deadline) {
    RollNotes notes(sources);
    PlannedRoll res;
    res.plan = PlanTrack(song, track, loops, clockLimit, &notes, deadline);
    res.roll = notes.Make(song, track, res.plan);
    return res;
}

std::string RollNoteName(const RollNote& n) {
    if (n.IsRest()) return "rest";
    // Note 48 gives class 0 and octave 4, and note 59 class 11 and the same octave. Rests have
    // already returned, so their -1 never gets here.
    const int pitchClass = ((n.note % 12) + 12) % 12;
    const char* name = format::kNoteNames[static_cast<size_t>(pitchClass)];
    // A drum's number only picks a name, so it gets no octave.
    if (n.mode == 1) return std::string("drum ") + name;
    const int octave = (n.note - pitchClass) / 12;
    return std::string(n.mode == 2 ? "noise " : "") + name + std::to_string(octave);
}

namespace {

// The channel colours, the same as the studio page's.
constexpr const char* kColours[6] = {"#ef6f51", "#4cb3e6", "#9ccc50",
                                     "#c287e8", "#f2b632", "#4fd1b5"};

constexpr double kTickWidth = 0.75; // pixels a tick: a bar is 144 pixels wide
constexpr double kLeft = 110;       // the lane names
constexpr double kTop = 48;         // the title and the ruler
constexpr double kNotesHeight = 64;
constexpr double kVolumeHeight = 14;
constexpr double kLaneGap = 10;
// Comes to 88 pixels, so the third lane starts at 48 + 2 * 88 = 224.
constexpr double kLaneHeight = kNotesHeight + kVolumeHeight + kLaneGap;

// Fits element text and double-quoted attributes; single quotes pass unchanged. Working a
// character at a time keeps the ampersands it adds from being escaped again.
std::string XmlText(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

double XAt(uint64_t tick) {
    return kLeft + static_cast<double>(tick) * kTickWidth;
}

// The width a text takes at `size` pixels: DejaVu Sans's widest usual letters are about 0.65
// of the size (a little more than its average), so a label given this room is never cut.
double TextWidth(const std::string& text, double size) {
    // Counting bytes would make labels with the note sign too wide: "♩ = 120" is 9 bytes but 7
    // letters, about 50 pixels at size 11.
    size_t letters = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++letters; // each UTF-8 character once
    return 0.65 * size * static_cast<double>(letters);
}

// Leaves out a decimal that would read as .0: 120.04 becomes "120", 120.06 becomes "120.1".
std::string BpmText(double bpm) {
    return std::fabs(bpm - std::round(bpm)) < 0.05 ? Strprintf("%.0f", bpm)
                                                   : Strprintf("%.1f", bpm);
}

} // namespace

bool RollSvg(const Roll& roll, const RollWriter& write) {
    // A roll without channels still gets the height of one lane.
    const double height =
        kTop + kLaneHeight * static_cast<double>(std::max<size_t>(roll.channels.size(), 1)) + 10;
    // The picture is as wide as the roll and every label beside it (the title, the tempo, the
    // marks at a lane's end): measured first, so that the picture can be written as it is drawn.
    double right = XAt(roll.endTick) + 20;
    auto label = [&right](double x, const std::string& text, double size) {
        right = std::max(right, x + TextWidth(text, size) + 8);
    };
    // The name is escaped before it is measured, so an ampersand counts as five letters and the
    // width errs on the wide side.
    std::string title = Strprintf("track %d \"%s\"%s, %llu ticks", roll.track,
                                  XmlText(roll.name).c_str(), roll.subTrack ? " (sub-track)" : "",
                                  static_cast<unsigned long long>(roll.endTick));
    if (roll.loopTick)
        title += Strprintf(", the whole track repeats from tick %llu every %llu",
                           static_cast<unsigned long long>(*roll.loopTick),
                           static_cast<unsigned long long>(roll.loopTicks));
    if (roll.stopped) title += ", stopped by a fade-out";
    label(8, title, 13);
    // Measuring and drawing both go through here, so they cannot disagree on which labels appear.
    // A change under 0.05 from the last label shown gets none, and the starting -1 lets the first
    // tempo through.
    auto tempoLabels = [&roll](auto&& each) {
        double lastBpm = -1;
        for (const SongPlan::TempoSpan& span : roll.spans) {
            if (span.tick > roll.endTick || span.clocksPerTick == 0) continue;
            const double bpm = roll.BeatsPerMinuteAt(span.tick);
            if (std::fabs(bpm - lastBpm) < 0.05) continue;
            lastBpm = bpm;
            each(XAt(span.tick) + 3, BpmText(bpm));
        }
    };
    tempoLabels([&](double x, const std::string& bpm) { label(x, "\u2669 = " + bpm, 11); });
    auto loopText = [](const RollChannel& c) {
        return Strprintf("loop %llu", static_cast<unsigned long long>(c.loopLength));
    };
    for (const RollChannel& c : roll.channels) {
        if (c.loopStart) {
            // These conditions must match the ones that draw the marks in the lanes below, or a
            // label could run past the right edge.
            if (*c.loopStart <= roll.endTick) label(XAt(*c.loopStart) + 3, loopText(c), 11);
        } else if (c.endTick && *c.endTick <= roll.endTick)
            label(XAt(*c.endTick) + 3, "end", 11);
    }
    // Rounded up because the width is printed without decimals, which could otherwise round it
    // down into a label.
    const double width = std::ceil(right);

    // The text drawn so far, handed on in blocks.
    std::string s;
    bool ok = true;
    // Sends the text once it has reached the given size; 0 sends whatever is left. After a failed
    // write nothing more is sent, but the text is still cleared so that it doesn't pile up. A
    // block can end in the middle of an element, so the writer must join blocks in order, and must
    // use or copy the view before it returns.
    auto flush = [&](size_t atLeast) {
        if (ok && s.size() >= atLeast && !s.empty()) ok = write(s);
        if (s.size() >= atLeast) s.clear();
        return ok;
    };
    constexpr size_t kBlock = 1 << 16;
    s = Strprintf(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
        "viewBox=\"0 0 %.0f %.0f\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"11\">\n",
        width, height, width, height);
    s += Strprintf("<rect width=\"%.0f\" height=\"%.0f\" fill=\"#1b1e25\"/>\n", width, height);
    s += Strprintf("<text x=\"8\" y=\"15\" fill=\"#e8e8e8\" font-size=\"13\">%s</text>\n",
                   title.c_str());
    const double lanesBottom = height - 10;

    // Bar lines and numbers (the song's own bars where it has bar lines), the beats between
    // them, and the tempo where it changes.
    auto barLines = [&](uint64_t from, uint64_t next, size_t number) {
        // From 192 to 384 this draws the bar at 192 and beats at 240, 288 and 336; the next call
        // draws 384. Beats count from the bar's own start, so a bar of odd length just ends early.
        for (uint64_t t = from; t < next && t <= roll.endTick; t += kBarTicks / 4) {
            const bool bar = t == from;
            s +=
                Strprintf("<line x1=\"%.1f\" y1=\"%.0f\" x2=\"%.1f\" y2=\"%.0f\" stroke=\"%s\"/>\n",
                          XAt(t), kTop - 6, XAt(t), lanesBottom, bar ? "#485061" : "#2a2f3a");
            if (bar)
                s += Strprintf("<text x=\"%.1f\" y=\"%.0f\" fill=\"#8a93a6\">%zu</text>\n",
                               XAt(t) + 3, kTop - 8, number);
            if (!flush(kBlock)) return;
        }
    };
    if (roll.bars.empty()) {
        size_t number = 1;
        // The last bar is given the end plus one as its limit, so that a line falling exactly on
        // the roll's end is still drawn.
        for (uint64_t t = 0; t <= roll.endTick && ok; t += kBarTicks, ++number)
            barLines(t, t + kBarTicks <= roll.endTick ? t + kBarTicks : roll.endTick + 1, number);
    } else {
        for (size_t i = 0; i < roll.bars.size() && ok; ++i)
            barLines(roll.bars[i], i + 1 < roll.bars.size() ? roll.bars[i + 1] : roll.endTick + 1,
                     i + 1);
    }
    tempoLabels([&](double x, const std::string& bpm) {
        s += Strprintf("<text x=\"%.1f\" y=\"30\" fill=\"#d9c27a\">\u2669 = %s</text>\n", x,
                       bpm.c_str());
    });

    for (size_t lane = 0; lane < roll.channels.size() && ok; ++lane) {
        const RollChannel& c = roll.channels[lane];
        // The colour follows the channel number, while the lane's position follows its place in
        // the list, so a channel keeps its colour when others are absent.
        const char* colour = kColours[(c.channel - 1) % 6];
        const double top = kTop + kLaneHeight * static_cast<double>(lane);
        const double notesBottom = top + kNotesHeight;
        s += Strprintf("<rect x=\"0\" y=\"%.0f\" width=\"100%%\" height=\"%.0f\" fill=\"%s\" "
                       "fill-opacity=\"0.05\"/>\n",
                       top, kNotesHeight + kVolumeHeight, colour);
        s += Strprintf("<text x=\"8\" y=\"%.0f\" fill=\"%s\" font-size=\"12\">%d %s</text>\n",
                       top + 15, colour, c.channel, XmlText(c.name).c_str());
        auto sounding = std::find_if(c.notes.begin(), c.notes.end(),
                                     [](const RollNote& n) { return !n.IsRest(); });
        if (sounding != c.notes.end()) {
            // The lane stores its range as bare numbers, but a name also needs a mode, so the
            // first sounding note lends its own to both.
            RollNote low = *sounding, high = *sounding;
            low.note = c.low;
            high.note = c.high;
            s += Strprintf("<text x=\"8\" y=\"%.0f\" fill=\"#8a93a6\">%s \u2013 %s</text>\n",
                           top + 30, RollNoteName(low).c_str(), RollNoteName(high).c_str());
        }
        // A row a semitone, at least twelve rows, the range in the middle.
        const int rows = std::max(12, c.high - c.low + 1);
        // The rows share 60 pixels: twelve take 5 each, a range of 30 semitones 2 each.
        const double rowHeight = std::min(6.0, (kNotesHeight - 4) / rows);
        const double base = notesBottom - 2 - (kNotesHeight - 4 - rowHeight * rows) / 2;
        // Each note's place and width: drawn as a bar, then once more in the volume line.
        auto span = [&roll](const RollNote& n) {
            // Clips a note that lasts past the roll's end. The note must start before that end, or
            // the unsigned subtraction below would wrap; both loops that call this break off
            // first.
            const uint64_t to = std::min<uint64_t>(n.tick + n.length, roll.endTick);
            return std::pair<uint64_t, double>{to, static_cast<double>(to - n.tick) * kTickWidth};
        };
        for (const RollNote& n : c.notes) {
            if (n.tick >= roll.endTick || !flush(kBlock)) break;
            const auto [to, w] = span(n);
            const double x = XAt(n.tick);
            if (n.IsRest()) {
                s += Strprintf("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"2\" "
                               "fill=\"#5b6272\"/>\n",
                               x, notesBottom - 2, w);
                continue;
            }
            // The top edge of the note's row, with the lowest note one row above the base: for low
            // 48 and rows of 5 pixels, note 50 sits 15 above it.
            const double y = base - rowHeight * (n.note - c.low + 1);
            // At least one pixel, so that a note with hardly any key-down time can still be seen.
            const double held = std::max(
                1.0, static_cast<double>(std::min<uint64_t>(n.held, to - n.tick)) * kTickWidth);
            std::string tip = RollNoteName(n) + Strprintf(", %u ticks, V%d", n.length, n.volume);
            if (n.source) tip += ", " + n.source->file + ":" + std::to_string(n.source->line);
            // An untied note is inset half a pixel on each side, so repeated notes show a gap. A
            // tied one starts half a pixel early and has no outline, so it joins the note before
            // it. Opacity runs from 0.35 at V0 to 1 at V31, which keeps silent notes visible.
            s += Strprintf("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\" "
                           "fill-opacity=\"%.2f\"%s><title>%s</title></rect>\n",
                           x + (n.tied ? -0.5 : 0.5), y, std::max(1.0, held - (n.tied ? 0 : 1)),
                           rowHeight, colour, 0.35 + 0.65 * n.volume / 31.0,
                           n.tied ? ""
                                  : " stroke=\"#000\" stroke-opacity=\"0.35\" stroke-width=\"0.5\"",
                           XmlText(tip).c_str());
        }
        bool points = false;
        for (const RollNote& n : c.notes) {
            if (n.tick >= roll.endTick || !flush(kBlock)) break;
            // The element opens with the first point, so a lane without notes doesn't get an empty
            // line.
            if (!points) s += "<polyline points=\"";
            const auto [to, w] = span(n);
            const double x = XAt(n.tick);
            // V0 lies 12 pixels below the note area and V31 2 below it.
            const double vy = notesBottom + kVolumeHeight - 2 -
                              (kVolumeHeight - 4) * static_cast<double>(n.volume) / 31.0;
            // Two points at the same height for each note make the line go in steps instead of
            // sloping from one volume to the next.
            s += Strprintf("%s%.1f,%.1f %.1f,%.1f", points ? " " : "", x, vy, x + w, vy);
            points = true;
        }
        if (points)
            s += Strprintf("\" fill=\"none\" stroke=\"%s\" stroke-opacity=\"0.8\"/>\n", colour);
        if (c.loopStart) {
            if (*c.loopStart > roll.endTick) continue; // past a roll cut short
            const double x = XAt(*c.loopStart);
            s += Strprintf("<line x1=\"%.1f\" y1=\"%.0f\" x2=\"%.1f\" y2=\"%.0f\" stroke=\"%s\" "
                           "stroke-width=\"2\" stroke-dasharray=\"4 3\"/>\n",
                           x, top, x, notesBottom + kVolumeHeight, colour);
            s += Strprintf("<text x=\"%.1f\" y=\"%.0f\" fill=\"%s\">%s</text>\n", x + 3, top + 11,
                           colour, loopText(c).c_str());
        } else if (c.endTick && *c.endTick <= roll.endTick) {
            const double x = XAt(*c.endTick);
            s += Strprintf("<line x1=\"%.1f\" y1=\"%.0f\" x2=\"%.1f\" y2=\"%.0f\" stroke=\"%s\" "
                           "stroke-width=\"2\"/>\n",
                           x, top, x, notesBottom + kVolumeHeight, colour);
            s += Strprintf("<text x=\"%.1f\" y=\"%.0f\" fill=\"%s\">end</text>\n", x + 3, top + 11,
                           colour);
        }
    }
    s += "</svg>\n";
    // Sends the remainder and reports whether every write succeeded, including those before it.
    return flush(0);
}

// This writer never fails, so the result needs no check.
std::string RollSvg(const Roll& roll) {
    std::string svg;
    RollSvg(roll, [&svg](std::string_view block) {
        svg += block;
        return true;
    });
    return svg;
}

} // namespace plinkfold::play
