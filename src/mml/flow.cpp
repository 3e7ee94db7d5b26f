// The checks that follow a block of channel code over time as it is compiled: the octave
// that > and < reach, the volume a channel plays its first note at, and the ticks at which
// its bar lines stand.
#include "mml/bars.h"
#include "mml/mml.h"

namespace plinkfold {

namespace {

// Bounds far above any song, so that nested repeats cannot make the bar lines followed
// take memory or overflow without end.
constexpr uint64_t kMostTicks = uint64_t{1} << 40;
constexpr size_t kMostBarLines = size_t{1} << 16;

} // namespace

void MmlCompiler::BeginFlow(bool macro) {
    flow_ = Flow{};
    if (macro) {
        flow_.octave = {Octave::Kind::Relative, 0};
        flow_.volumeSet = false; // what its calls take from it
        return;
    }
    const Track* t = song_.CurrentTrack();
    if (song_.CurrentChannelNo() <= 0 || t == nullptr) return; // channel 0 plays nothing itself
    // A sound channel starts with what its call of channel 0's code leaves.
    if (channel0Track_ == song_.MMLTracks.size()) flow_.octave = channel0Octave_;
    // The default channel-0 code sets volume 8; without it the driver starts at 31.
    flow_.volumeSet = !t->defaultChannel0;
}

void MmlCompiler::EndFlow() {
    if (!flow_.following) {
        // Lines between blocks (after a refused macro line) belong to none.
    } else if (openMacro_) {
        Macro& m = macros_[*openMacro_];
        if (flow_.timed && flow_.repeats.empty()) m.ticks = flow_.ticks;
        m.octave = flow_.octave;
        m.setsVolume = flow_.volumeSet;
        m.volumeBeforeNotes = flow_.volumeBeforeNotes;
    } else if (std::string_view(block_) == "channel") {
        if (song_.CurrentChannelNo() == 0) {
            channel0Octave_ = flow_.octave;
            channel0Track_ = song_.MMLTracks.size();
        } else if (Channel* ch = song_.CurrentChannel(); ch != nullptr) {
            ch->bars = flow_.bars;
            CheckBarLengths(ch->bars, song_.CurrentChannelNo(), report_);
        }
    }
    // Lines after the block and before the next one (a refused macro line) follow nothing.
    flow_ = Flow{};
    flow_.following = false;
    flow_.timed = false;
    flow_.octave.kind = Octave::Kind::Unknown;
}

void MmlCompiler::FlowNote(int32_t ticks, bool rest, const SourcePlace& at) {
    if (ticks > 0 && flow_.ticks < kMostTicks) flow_.ticks += static_cast<uint64_t>(ticks);
    if (rest) return;
    if (flow_.outOfRange) {
        report_.Warn(Warning::OctaveRange, flow_.outOfRangeText, flow_.outOfRange);
        flow_.outOfRange.reset();
    }
    flow_.hasNotes = true;
    // Once a file: the first channel that plays so names the mistake for the others.
    if (!flow_.volumeSet && !defaultVolumeWarned_ && !openMacro_ && song_.CurrentChannelNo() > 0) {
        defaultVolumeWarned_ = true;
        report_.Warn(Warning::DefaultVolume,
                     Strprintf("Channel %d [%s] plays at volume 8, the default of channel 0's "
                               "code, about 35 dB below V31: no V sets its volume; write one "
                               "(V0 to V31) in the channel or in a .CHANNEL 0 section",
                               song_.CurrentChannelNo(), song_.CurrentChannelName().c_str()),
                     PositionOf(at));
    }
}

void MmlCompiler::FlowVolume() {
    if (!flow_.hasNotes) flow_.volumeBeforeNotes = true;
    flow_.volumeSet = true;
}

void MmlCompiler::FlowOctaveStep(int step) {
    if (flow_.octave.kind == Octave::Kind::Unknown) return;
    flow_.octave.value += step;
    CheckOctave(report_.HerePlace(), step > 0 ? ">" : "<");
}

// After the octave moved: an octave outside 1 to 7 is warned at the step that left the range,
// once the first note plays there.
void MmlCompiler::CheckOctave(const SourcePlace& at, const std::string& what) {
    if (flow_.octave.kind != Octave::Kind::Absolute) return;
    const int o = flow_.octave.value;
    if (o >= 1 && o <= 7) {
        flow_.outOfRange.reset();
        return;
    }
    if (flow_.outOfRange) return; // the step that left the range is the one to name
    flow_.outOfRange = PositionOf(at);
    flow_.outOfRangeText =
        o > 7 ? Strprintf("%s takes the octave to %d, above the highest (7): the notes after it "
                          "play out of range (> is octave up, < octave down)",
                          what.c_str(), o)
              : Strprintf("%s takes the octave to %d, below the lowest (1): the notes after it "
                          "play out of range (< is octave down, > octave up)",
                          what.c_str(), o);
}

void MmlCompiler::FlowCall(const Macro& m, const SourcePlace& at) {
    if (m.ticks && *m.ticks < kMostTicks && flow_.ticks < kMostTicks) {
        flow_.ticks += *m.ticks;
    } else {
        flow_.timed = false;
    }
    if (!flow_.volumeSet && m.hasNotes && !m.volumeBeforeNotes && !openMacro_ &&
        !defaultVolumeWarned_ && song_.CurrentChannelNo() > 0) {
        FlowNote(0, false, at);
    }
    if (m.setsVolume) FlowVolume();
    if (m.hasNotes) flow_.hasNotes = true;
    switch (m.octave.kind) {
    case Octave::Kind::Unknown:
        flow_.octave.kind = Octave::Kind::Unknown;
        break;
    case Octave::Kind::Absolute:
        flow_.octave = m.octave;
        flow_.outOfRange.reset();
        break;
    case Octave::Kind::Relative:
        if (m.octave.value != 0 && flow_.octave.kind != Octave::Kind::Unknown) {
            flow_.octave.value += m.octave.value;
            CheckOctave(at, "(" + m.name + ")");
        }
        break;
    }
}

void MmlCompiler::FlowRepeatEnd() {
    if (flow_.repeats.empty()) return;
    OpenRepeat r = flow_.repeats.back();
    flow_.repeats.pop_back();
    const uint64_t body = flow_.ticks - r.start;
    const auto count = static_cast<uint64_t>(r.count);
    // Every later time round plays the bar lines of the body again, that much later. Nested
    // repeats multiply: past a song's worth of ticks or bar lines nothing more is placed.
    const size_t barsInBody = flow_.bars.size() - r.bars;
    if (body > kMostTicks / count || flow_.bars.size() + barsInBody * (count - 1) > kMostBarLines) {
        flow_.timed = false;
        flow_.bars.clear();
    }
    for (uint64_t k = 1; k < count && flow_.timed && body > 0; ++k)
        for (size_t i = 0; i < barsInBody; ++i) {
            BarLine copy = flow_.bars[r.bars + i];
            copy.tick += body * k;
            flow_.bars.push_back(std::move(copy));
        }
    if (flow_.timed) flow_.ticks = r.start + body * count;
    // A repeat that moves the octave leaves it where its count takes it: not followed.
    if (flow_.octave.kind != r.octave.kind || flow_.octave.value != r.octave.value)
        flow_.octave.kind = Octave::Kind::Unknown;
}

void MmlCompiler::FlowBarLine() {
    // Bar lines count in the sound channels' own code, from their start.
    if (!flow_.timed || openMacro_ || song_.CurrentChannelNo() <= 0) return;
    if (!flow_.bars.empty() && flow_.bars.back().tick == flow_.ticks) return; // a double bar
    if (flow_.bars.empty() && flow_.ticks == 0) return; // a | before the first note
    if (flow_.bars.size() >= kMostBarLines) return;
    flow_.bars.push_back({flow_.ticks, report_.Here()});
}

void MmlCompiler::WarnCommentMark(const char* mark) {
    falseComment_ = true;
    report_.Warn(Warning::CommentMark,
                 Strprintf("%s starts no comment: the rest of the line is read as MML (a v is a "
                           "volume, letters are notes); did you mean ;?",
                           mark),
                 report_.Here());
}

} // namespace plinkfold
