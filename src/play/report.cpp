#include "play/report.h"

#include <algorithm>
#include <set>

#include "base/text.h"
#include "format/bytecode.h"
#include "format/commands.h"
#include "format/notes.h"

namespace plinkfold::play {

namespace bc = plinkfold::format;

namespace {

constexpr uint32_t kListLimit = 0x4000; // no channel is longer than the two pages

std::string Hex4(uint32_t a) {
    return Strprintf("$%04X", a);
}

std::string Seconds(const SongPlan& plan, uint64_t from, uint64_t to) {
    double s = static_cast<double>(plan.ClockAt(to) - plan.ClockAt(from)) / kChipClock;
    return Strprintf("%.2f s", s);
}

// What a tempo means: ticks a second, the length of a quarter note and quarter notes a minute.
std::string TempoText(int tempo) {
    return Strprintf("%.1f ticks a second, a quarter note %.3f s, %.1f beats a minute",
                     TicksPerSecond(tempo), 60.0 / BeatsPerMinute(tempo), BeatsPerMinute(tempo));
}

std::string Named(const SongView& song, uint32_t address) {
    std::string label = song.LabelAt(address);
    return label.empty() ? Hex4(address) : Hex4(address) + " " + label;
}

// One command met by walkCode.
struct Walked {
    uint32_t at;
    uint8_t op;
    uint32_t size;                   // 0 when the command is cut short: the last one met
    const std::string& text;         // (held by the walk until the next command)
    std::optional<CommandSeen> seen; // its first run, when it ran
};

// The segment whose byte Image::ByteAt() reads at `address` (the first that holds it), or null.
const image::Segment* SegmentOf(const SongView& song, uint32_t address) {
    for (const image::Segment& seg : song.Image().Segments())
        if (address >= seg.origin && address - seg.origin < seg.bytes.size()) return &seg;
    return nullptr;
}

// The bytes of the command at `address`, whose first byte `seg` holds; 0 when it is cut short.
uint32_t CommandSizeIn(const SongView& song, const image::Segment& seg, uint32_t address,
                       int timeBase) {
    // (the segment mostly holds the command whole: its operands are then placed without a
    // look for each)
    const uint64_t i = address - uint64_t{seg.origin};
    const uint32_t size = bc::CommandLength(seg.bytes[i], timeBase);
    if (i + size <= seg.bytes.size()) return size;
    for (uint32_t k = 1; k < size; ++k)
        if (!song.ByteAt(address + k)) return 0;
    return size;
}

// The bytes of the command at `address`; 0 when there is none or it is cut short.
uint32_t CommandSize(const SongView& song, uint32_t address, int timeBase) {
    const image::Segment* seg = SegmentOf(song, address);
    return seg == nullptr ? 0 : CommandSizeIn(song, *seg, address, timeBase);
}

// Reads a block of code from `start` through its end byte (or its return, for called code),
// each note in the time base and octave in force where it stands: as the driver had them
// when the command first ran, else as the commands before it leave them. Without `text` the
// commands are only measured.
template <class Visit>
uint32_t WalkCode(const SongView& song, const SongPlan& plan, uint32_t start, bool called,
                  Visit visit, bool text = true) {
    int timeBase = 0, octave = 4;
    uint32_t at = start;
    std::string described;
    while (at - start < kListLimit) {
        const image::Segment* seg = SegmentOf(song, at);
        if (seg == nullptr) break;
        const uint8_t b = seg->bytes[at - seg->origin];
        const std::optional<CommandSeen> first = plan.seen.Find(at);
        if (first) {
            timeBase = first->timeBase;
            octave = first->octave;
        }
        uint32_t size = 0;
        if (text)
            described = DescribeCommand(song, at, timeBase, octave, size);
        else
            size = CommandSizeIn(song, *seg, at, timeBase);
        visit(Walked{at, b, size, described, first});
        if (size == 0) break;
        if (b == bc::kTimeBase) timeBase = song.ByteAt(at + 1).value_or(0) & 0x0F;
        if (bc::IsOctaveCommand(b)) octave = b - bc::kOctaveBase;
        if (b == bc::kOctaveUp) ++octave;
        if (b == bc::kOctaveDown) --octave;
        at += size;
        if (b == bc::kEnd || (called && b == bc::kReturn)) break;
    }
    return at - start;
}

// Bytes of a channel's code from its start through its end byte.
uint32_t ChannelSize(const SongView& song, uint32_t start, const SongPlan& plan) {
    return WalkCode(
        song, plan, start, false, [](const Walked&) {}, false);
}

} // namespace

std::string DescribeCommand(const SongView& song, uint32_t address, int timeBase, int octave,
                            uint32_t& size) {
    size = CommandSize(song, address, timeBase);
    auto op = song.ByteAt(address);
    if (!op) return "(no data)";
    if (size == 0) return "(cut short)";
    const int b = *op;
    if (bc::IsNote(b)) {
        const bc::DecodedNote note = *bc::DecodeNote(b, song.ByteAt(address + 1), timeBase);
        if (note.pitch == 0) return Strprintf("rest %u", note.ticks);
        return Strprintf("%s%d %u", bc::kNoteNames[static_cast<size_t>(note.pitch - 1)], octave,
                         note.ticks);
    }
    if (bc::IsOctaveCommand(b)) return Strprintf("octave %d", b - bc::kOctaveBase);
    const bc::CommandInfo* info = bc::FindCommand(b);
    if (info == nullptr) return Strprintf("unknown $%02X", b);
    if (info->operands == 0) return info->name;
    if (info->operands == 2)
        return std::string(info->name) + " " + Named(song, *song.WordAt(address + 1));
    const uint8_t arg = *song.ByteAt(address + 1);
    if (b == bc::kPan) return Strprintf("pan %d,%d", arg >> 4, arg & 0x0F);
    return Strprintf("%s %d", info->name, bc::OperandValue(*info, arg));
}

std::string TrackSummary(const SongView& song, const TrackEntry& track, const SongPlan& plan,
                         const BarRuler* bars) {
    // The seconds of a tick from the start, and its bar where the song has bar lines.
    auto at = [&](uint64_t tick) {
        std::string s = Seconds(plan, 0, tick);
        return bars != nullptr ? s + ", " + bars->Text(tick) : s;
    };
    std::string s = Strprintf("track %d \"%s\": %s, %zu channel%s\n", track.index,
                              track.name.c_str(), track.subTrack ? "sub-track" : "track",
                              plan.channels.size(), plan.channels.size() == 1 ? "" : "s");
    if (song.Tempo() == 0)
        s += "  no song tempo: " + TempoText(0) + "\n";
    else
        s += Strprintf("  tempo %d: ", song.Tempo()) + TempoText(song.Tempo()) + "\n";
    for (const TempoChange& t : plan.tempoChanges)
        s += Strprintf("  tempo %d from tick %llu (%s), channel %d at %s: ", t.tempo,
                       static_cast<unsigned long long>(t.tick), at(t.tick).c_str(), t.channel,
                       Hex4(t.address).c_str()) +
             TempoText(t.tempo) + "\n";
    for (const ChannelReport& r : plan.channels) {
        std::string name = song.LabelAt(r.start);
        s += Strprintf("  channel %d \"%s\": ", r.channel, name.c_str());
        if (r.loopStart) {
            s += Strprintf("%llu ticks (%s) to its loop point, loop %llu ticks (%s)",
                           static_cast<unsigned long long>(*r.loopStart), at(*r.loopStart).c_str(),
                           static_cast<unsigned long long>(r.loopLength),
                           Seconds(plan, *r.loopStart, *r.loopStart + r.loopLength).c_str());
        } else if (r.endTick) {
            s += Strprintf("%llu ticks (%s) to its end",
                           static_cast<unsigned long long>(*r.endTick), at(*r.endTick).c_str());
        } else {
            s += "still playing at the time limit";
        }
        s += Strprintf(", %u bytes\n", ChannelSize(song, r.start, plan));
    }
    if (plan.loopTick)
        s += Strprintf("  the whole track repeats from tick %llu (%s) every %llu ticks (%s)\n",
                       static_cast<unsigned long long>(*plan.loopTick), at(*plan.loopTick).c_str(),
                       static_cast<unsigned long long>(plan.loopTicks),
                       Seconds(plan, *plan.loopTick, *plan.loopTick + plan.loopTicks).c_str());
    if (plan.stopped)
        s += Strprintf("  a fade-out stops the song at tick %llu (%s)\n",
                       static_cast<unsigned long long>(plan.endTick), at(plan.endTick).c_str());
    for (const DriverWarning& w : plan.warnings)
        s += Strprintf("  warning: channel %d at %s: %s\n", w.channel, Hex4(w.address).c_str(),
                       w.text.c_str());
    return s;
}

std::string TrackListing(const SongView& song, const TrackEntry& track, const SongPlan& plan) {
    std::string s = Strprintf("track %d \"%s\" at %s\n", track.index, track.name.c_str(),
                              Hex4(track.table).c_str());
    struct Block {
        std::string title;
        uint32_t start;
        bool called;
    };
    std::vector<Block> blocks;
    for (const ChannelReport& r : plan.channels)
        blocks.push_back({Strprintf("channel %d", r.channel), r.start, false});
    std::set<uint32_t> listed;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Block block = blocks[i]; // blocks grows while this one is listed
        if (!listed.insert(block.start).second) continue;
        std::string label = song.LabelAt(block.start);
        s += Strprintf("%s at %s%s%s\n", block.title.c_str(), Hex4(block.start).c_str(),
                       label.empty() ? "" : " ", label.c_str());
        s += Strprintf("  %-5s  %-9s %-28s %s\n", "addr", "bytes", "command", "tick");
        WalkCode(song, plan, block.start, block.called, [&](const Walked& w) {
            if (w.at != block.start) {
                std::string here = song.LabelAt(w.at);
                if (!here.empty()) s += here + ":\n";
            }
            std::string bytes;
            for (uint32_t k = 0; k < std::max<uint32_t>(w.size, 1); ++k)
                bytes += Strprintf("%s%02x", k == 0 ? "" : " ", song.ByteAt(w.at + k).value_or(0));
            std::string tick =
                w.seen ? Strprintf("%llu", static_cast<unsigned long long>(w.seen->tick))
                       : std::string("-");
            s += Strprintf("  %s  %-9s %-28s %s\n", Hex4(w.at).c_str(), bytes.c_str(),
                           w.text.c_str(), tick.c_str());
            if (w.op == bc::kCall && w.size != 0) {
                if (auto target = song.WordAt(w.at + 1))
                    blocks.push_back({"called code", *target, true});
            }
        });
    }
    return s;
}

} // namespace plinkfold::play
