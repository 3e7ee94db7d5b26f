#include "play/driver_model.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "format/bytecode.h"
#include "format/commands.h"
#include "format/layout.h"
#include "format/notes.h"

namespace plinkfold::play {

namespace bc = plinkfold::format;

namespace {

// From this size on a zeroed block is mapped: the heap's calloc may clear (and so touch) the
// whole block, where a run reaches a few of its pages.
constexpr size_t kMappedBytes = 16 << 10;

} // namespace

void* ZeroedBytes(size_t bytes) {
    void* p = nullptr;
    if (bytes >= kMappedBytes) {
        p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) p = nullptr;
    } else {
        p = std::calloc(bytes, 1);
    }
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void FreeZeroed(void* block, size_t bytes) {
    if (block == nullptr) return;
    if (bytes >= kMappedBytes)
        ::munmap(block, bytes);
    else
        std::free(block);
}

int TimerReload(int tempo) {
    if (tempo <= 0) return 115; // the driver's rate before any tempo is set
    switch (tempo) {            // measured exceptions to the rounding rule
    case 43:
        return 101;
    case 94:
        return 47;
    case 131:
        return 34;
    default:
        break;
    }
    int n = static_cast<int>(std::lround(4370.0 / tempo));
    return std::clamp(n, 0, 127); // a 7-bit timer
}

double TicksPerSecond(int tempo) {
    return kChipClock / static_cast<double>(TickClocks(TimerReload(tempo)));
}

double BeatsPerMinuteOfTicks(uint64_t clocksPerTick) {
    return kChipClock / static_cast<double>(clocksPerTick) * 60.0 / (bc::kWholeNoteTicks / 4);
}

double BeatsPerMinute(int tempo) {
    return BeatsPerMinuteOfTicks(TickClocks(TimerReload(tempo)));
}

int NotePeriod(int noteNumber) {
    double f = 440.0 * std::pow(2.0, (noteNumber - 57) / 12.0);
    // far outside the chip's range either way; kept small so that sums cannot overflow
    return static_cast<int>(std::clamp(std::lround(kChipClock / (32.0 * f)), 0L, 1L << 20));
}

namespace {

constexpr int kDefaultWave = -1; // a square wave, for a wave number with no entry
constexpr int kLevelMax = 0x7FFF;
constexpr int kOctaveMin = -2, kOctaveMax = 12;
constexpr size_t kMaxArrivals = 1 << 16; // jump states kept while looking for a loop

int8_t AsSigned(uint8_t b) {
    return static_cast<int8_t>(b);
}

} // namespace

Driver::Driver(const SongView& song, int track, RegisterSink* sink) : song_(song) {
    tempo_ = song.Tempo();
    reload_ = TimerReload(tempo_);
    if (sink != nullptr) {
        Output& o = outputs_.emplace_back();
        o.sink = sink;
        watched_ = true;
        Reg(o, 1, 0xFF); // main balance: both sides full
        for (int v = 0; v < kChipChannels; ++v) {
            Reg(o, 0, static_cast<uint8_t>(v));
            o.selected = v;
            Reg(o, 4, 0);
        }
        Flush(o);
    }
    uint64_t high = 0;
    memoryLow_ = UINT32_MAX;
    for (const image::Segment& seg : song.Image().Segments()) {
        memoryLow_ = std::min(memoryLow_, seg.origin);
        high = std::max(high, uint64_t{seg.origin} + seg.bytes.size());
    }
    if (high == 0) memoryLow_ = 0;
    const uint64_t memorySize = high > memoryLow_ ? high - memoryLow_ : 0;
    seen_.Cover(memoryLow_, memorySize);
    if (memorySize <= kFlatMemoryMax) {
        memoryCount_ = static_cast<uint32_t>(memorySize);
        memory_ = std::make_unique_for_overwrite<uint16_t[]>(memoryCount_);
        std::fill_n(memory_.get(), memoryCount_, kNoByte);
        for (const image::Segment& seg : song.Image().Segments())
            std::copy(seg.bytes.begin(), seg.bytes.end(),
                      memory_.get() + (seg.origin - memoryLow_));
    }
    // Where a jump can lead: the address in the operand of every jump byte, and the place
    // after every section start byte (the song's memory never changes).
    if (memoryCount_ > 0) {
        for (const image::Segment& seg : song.Image().Segments()) {
            const uint8_t* bytes = seg.bytes.data();
            const size_t size = seg.bytes.size();
            for (const uint8_t op : {uint8_t{bc::kJump}, uint8_t{bc::kSectionStart}}) {
                for (auto* p = static_cast<const uint8_t*>(std::memchr(bytes, op, size));
                     p != nullptr; p = static_cast<const uint8_t*>(std::memchr(
                                       p + 1, op, size - static_cast<size_t>(p + 1 - bytes)))) {
                    const auto at = static_cast<uint32_t>(seg.origin + (p - bytes));
                    if (Byte(at) != op) continue; // (a segment placed over by a later one)
                    if (op == bc::kSectionStart) {
                        KeepFirstRuns(at + 1);
                    } else if (auto w = Word(at + 1)) {
                        KeepFirstRuns(*w);
                    }
                }
            }
        }
    }
    // Each envelope's first item, past its release when it has one.
    for (uint32_t at : song.Envelopes()) {
        EnvelopeStart& e = envelopeStarts_.emplace_back();
        e.at = at;
        if (Byte(at) == bc::kEnvelopeRelease) {
            if (auto w = Word(at + 1)) {
                e.release = static_cast<int16_t>(*w);
                e.hasRelease = true;
            }
            e.at = at + 3;
        }
    }
    const TrackEntry& t = song.Tracks().at(static_cast<size_t>(track));
    for (int ch = 0; ch < 6; ++ch) {
        if (!t.channels[static_cast<size_t>(ch)]) continue;
        Chan c;
        c.number = ch + 1;
        c.voice = ch;
        c.pc = *t.channels[static_cast<size_t>(ch)];
        c.report = reports_.size();
        c.envelopeChecked.assign(song.Envelopes().size(), 0);
        reports_.push_back({c.number, c.pc, std::nullopt, std::nullopt, 0, 0});
        chans_.push_back(std::move(c));
    }
    playing_ = unsettled_ = chans_.size();
}

void Driver::WatchLoopStarts(LoopStarts* starts) {
    starts_ = starts;
    loopTargets_.clear();
    if (starts == nullptr) return;
    loopTargets_ = starts->LoopTargets();
    for (uint32_t at : loopTargets_)
        KeepFirstRuns(at);
}

[[gnu::always_inline]] inline void Driver::CountTicks(Chan& c, uint64_t ticks) {
    c.counted += ticks;
    c.noteTick += ticks;
    c.wait -= static_cast<uint32_t>(std::min<uint64_t>(c.wait, ticks));
    if (c.keyOn && c.keyLeft > 0) {
        if (c.keyLeft > ticks) {
            c.keyLeft -= static_cast<uint32_t>(ticks);
        } else {
            c.keyLeft = 0;
            c.keyOn = false;
            if (!c.env.hasRelease) c.sounding = false;
        }
    }
}

std::optional<uint16_t> Driver::Word(uint32_t address) const {
    auto lo = Byte(address);
    auto hi = Byte(address + 1);
    if (!lo || !hi) return std::nullopt;
    return static_cast<uint16_t>(*lo | (*hi << 8));
}

void Driver::Warn(const Chan& c, Warning kind, uint32_t address, const char* format, ...) {
    std::va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(static_cast<size_t>(std::max(n, 0)), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    std::string key = std::to_string(c.number) + text;
    if (warned_.insert(key).second) warnings_.push_back({kind, c.number, address, std::move(text)});
}

void Driver::ReadPastData(Chan& c) {
    Warn(c, Warning::NoData, c.cmdAt, "reads $%04X, where the song has no data", c.pc);
    EndChannel(c, std::nullopt, nullptr);
}

void Driver::EndChannel(Chan& c, std::optional<Warning> kind, const char* why) {
    if (why != nullptr) Warn(c, *kind, c.cmdAt, "%s", why);
    if (!c.ended) {
        --playing_;
        if (!reports_[c.report].loopStart) --unsettled_;
    }
    c.ended = true;
    c.sounding = false;
    c.keyOn = false;
    ChannelReport& r = reports_[c.report];
    if (!r.endTick && !r.loopStart) {
        r.endTick = tick_;
        mayStart_ = true;
    }
}

void Driver::RewriteState() {
    if (outputs_.empty()) return;
    std::array<int, kChipChannels> waves{};
    HeldWaves(waves);
    Rewrite(outputs_.front(), waves);
    Flush(outputs_.front());
}

void Driver::Flush(Output& o) {
    if (o.count == 0) return;
    o.sink->WriteAt(clock_, o.batch.data(), o.count);
    o.count = 0;
}

void Driver::FlushAll() {
    for (Output& o : outputs_)
        Flush(o);
}

void Driver::HeldWaves(std::array<int, kChipChannels>& waves) const {
    // (filled in place: an array handed back by value is read whole just after its
    // elements were stored one by one, which stalls)
    waves.fill(-2);
    for (const Chan& c : chans_)
        waves[static_cast<size_t>(c.voice)] = c.loadedWave;
}

void Driver::Rewrite(Output& o, const std::array<int, kChipChannels>& waves) {
    Reg(o, 1, 0xFF);
    o.selected = -1;
    for (const Chan& c : chans_) {
        const int wave = waves[static_cast<size_t>(c.voice)];
        if (wave != -2) PutWave(o, c.voice, wave);
        o.regs[static_cast<size_t>(c.voice)] = ChipRegs{};
        o.put[static_cast<size_t>(c.voice)] = 0;
    }
    for (Chan& c : chans_)
        c.steady = 0;
}

int Driver::Fork(RegisterSink* sink) {
    Output o = outputs_.front();
    o.count = 0; // (none: the tick's writes come after the forks)
    o.id = nextFork_++;
    o.sink = sink;
    if (!wavesNoted_) HeldWaves(tickWaves_); // no wave changed in the tick so far
    wavesNoted_ = true;
    Rewrite(o, tickWaves_);
    outputs_.push_back(o);
    return o.id;
}

bool Driver::SameAsFirst(int fork) const {
    auto it = std::find_if(outputs_.begin(), outputs_.end(),
                           [fork](const Output& o) { return o.id == fork; });
    if (it == outputs_.end()) return false;
    const Output& first = outputs_.front();
    if (it->selected != first.selected) return false;
    for (const Chan& c : chans_) {
        const ChipRegs& a = first.regs[static_cast<size_t>(c.voice)];
        const ChipRegs& b = it->regs[static_cast<size_t>(c.voice)];
        // An ended channel that is off is never written again.
        if (c.ended && a.control == 0 && b.control == 0) continue;
        if (a != b) return false;
    }
    return true;
}

void Driver::DropFork(int fork) {
    for (Output& o : outputs_)
        if (o.id == fork && fork != 0) Flush(o);
    std::erase_if(outputs_, [fork](const Output& o) { return o.id == fork && fork != 0; });
}

bool Driver::ControlOn(const Chan& c) const {
    return std::any_of(outputs_.begin(), outputs_.end(), [&c](const Output& o) {
        return o.regs[static_cast<size_t>(c.voice)].control != 0;
    });
}

void Driver::Select(Output& o, int voice) {
    if (o.selected == voice) return;
    Reg(o, 0, static_cast<uint8_t>(voice));
    o.selected = voice;
}

[[gnu::always_inline]] inline void Driver::SteadyTick(Chan& c) {
    // Only the envelope moves: what the chip gets changes with the volume register alone.
    --c.steady;
    if (c.sounding && c.noteTick > 0) StepEnvelope(c);
    if (notes_ != nullptr && !c.ended) notes_->Level(c.number, c.sounding ? VolumeRegister(c) : 0);
    const int control = ControlOf(c);
    if (control == c.control) return;
    // A voice that was off may need its other registers too.
    if (c.control == 0)
        WriteRegisters(c);
    else
        PutControl(c, control);
}

bool Driver::WatchedTick() {
    if (Finished()) return false;
    if (starts_ != nullptr) {
        wavesNoted_ = false;
        mayStart_ = tick_ == 0;
    }
    for (Chan& c : chans_) {
        if (c.ended || c.wait != tick_ - c.counted) continue;
        CountTicks(c, tick_ - c.counted); // (a run without sinks counts them only here)
        RunCommands(c);
    }
    if (starts_ != nullptr && mayStart_) {
        FlushAll();
        starts_->MayStartHere(*this);
    }
    // The commands' waves go out before the tick's other writes, in the order they came.
    for (const auto& [voice, wave] : pendingWaves_)
        for (Output& o : outputs_)
            PutWave(o, voice, wave);
    pendingWaves_.clear();
    AdvanceFade();
    // Envelopes, slides and tables show only in what the chip gets and in the note levels.
    // (Each channel's counters then move on: its writes in this tick are made.) Without sinks
    // only the channels that ran commands in this tick count it (see CountTicks()).
    if (Watched()) {
        const bool steady = fadeRate_ == 0;
        for (Chan& c : chans_) {
            if (c.steady > 0 && steady)
                SteadyTick(c);
            else
                Update(c);
            if (!c.ended) CountTicks(c, 1);
        }
    } else {
        uint64_t quiet = UINT64_MAX;
        for (Chan& c : chans_) {
            if (c.ended) continue;
            if (c.counted == tick_) CountTicks(c, 1);
            quiet = std::min(quiet, c.counted + c.wait - (tick_ + 1));
        }
        quiet_ = quiet == UINT64_MAX ? 0 : quiet;
    }
    if (fadeOut_ >= 30) {
        stopped_ = true;
        for (Chan& c : chans_) {
            c.sounding = false;
            WriteRegisters(c);
        }
    }
    FlushAll();
    clock_ += TickClocks(reload_);
    ++tick_;
    return !Finished();
}

bool Driver::UnwatchedTick() {
    if (Finished()) return false;
    // Tick() for a run without sinks or loop watcher: nothing between a channel's commands
    // and its count of the tick looks at another channel (the waves' writes and the
    // envelopes' steps go nowhere), so each channel is run and measured at once. Its ticks
    // are counted only as its next commands run: counted at once or tick by tick, they come
    // to the same.
    uint64_t quiet = UINT64_MAX;
    for (Chan& c : chans_) {
        if (c.ended) continue;
        if (c.wait == tick_ - c.counted) {
            CountTicks(c, tick_ - c.counted);
            RunCommands(c);
            if (c.ended) continue;
        }
        quiet = std::min(quiet, c.counted + c.wait - (tick_ + 1));
    }
    quiet_ = quiet == UINT64_MAX ? 0 : quiet;
    AdvanceFade();
    if (fadeOut_ >= 30) {
        stopped_ = true;
        for (Chan& c : chans_)
            c.sounding = false;
    }
    clock_ += TickClocks(reload_);
    ++tick_;
    return !Finished();
}

// (inlined into the ticks: a call for each channel that runs would save and restore the
// many registers its steps use)
[[gnu::always_inline]] inline void Driver::RunCommands(Chan& c) {
    for (int n = 0; n < kCommandsPerTick; ++n) {
        if (!Step(c)) return;
    }
    EndChannel(c, Warning::EndlessLoop, "runs in a loop that plays no note: stopped");
}

uint64_t Driver::StateDigest(const Chan& c) {
    // A multiply-xorshift mix, a word at a time, over what decides the way on from a place: a
    // channel that comes back to a place in the same state goes round the same way again.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](uint64_t v) {
        h = (h ^ v) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    };
    mix(c.calls.size());
    for (uint32_t a : c.calls)
        mix(a);
    mix(c.repeats.size());
    for (const Repeat& rp : c.repeats)
        mix(uint64_t{rp.start} << 32 | static_cast<uint32_t>(rp.remaining));
    mix(c.section ? uint64_t{*c.section} + 1 : 0);
    mix(static_cast<uint64_t>(c.timeBase));
    return h | 1; // never 0
}

void Driver::Arrive(Chan& c, uint32_t jumpAddress) {
    ChannelReport& r = reports_[c.report];
    if (r.loopStart || !record_) return;
    mayStart_ = true; // only a channel whose loop is not yet known can start the track's
    // A jump back to a place first reached in the state the channel is in now: from there it
    // plays the same way for ever, so the loop is known the first time round.
    if (auto v = c.firstSeen.find(c.pc);
        v != c.firstSeen.end() && v->second.state == StateDigest(c)) {
        if (tick_ == v->second.tick) return; // no note between: caught by the command limit
        FoundLoop(c, v->second.tick, tick_ - v->second.tick);
        return;
    }
    std::vector<uint32_t> key{jumpAddress};
    key.insert(key.end(), c.calls.begin(), c.calls.end());
    for (const Repeat& rp : c.repeats) {
        key.push_back(rp.start);
        key.push_back(static_cast<uint32_t>(rp.remaining));
    }
    key.push_back(c.section ? *c.section + 1 : 0);
    key.push_back(static_cast<uint32_t>(c.timeBase));
    // Jumps in deep repeats could fill memory before anything repeats: start again then.
    if (c.arrivals.size() >= kMaxArrivals) c.arrivals.clear();
    auto [it, fresh] = c.arrivals.emplace(std::move(key), Chan::Arrival{tick_, c.pc});
    if (fresh) return;
    const uint64_t since = it->second.tick;
    uint64_t length = tick_ - since;
    if (length == 0) return; // caught by the command limit
    // The loop reaches back to where the first of the places its jumps go to first ran.
    uint64_t start = since;
    for (const auto& [k, a] : c.arrivals) {
        if (a.tick < since) continue;
        if (auto first = c.firstSeen.find(a.target); first != c.firstSeen.end())
            start = std::min(start, first->second.tick);
    }
    FoundLoop(c, start, length);
}

void Driver::FoundLoop(Chan& c, uint64_t start, uint64_t length) {
    ChannelReport& r = reports_[c.report];
    r.loopStart = start;
    r.loopLength = length;
    --unsettled_;
    c.arrivals.clear();
}

[[gnu::always_inline]] inline int Driver::Period(int number) {
    const int i = number + static_cast<int>(periods_.size() / 2);
    if (i < 0 || static_cast<size_t>(i) >= periods_.size()) return NotePeriod(number);
    int& p = periods_[static_cast<size_t>(i)];
    if (p == 0) p = NotePeriod(number) + 1;
    return p - 1;
}

// (inlined into Step(), its one caller: a note's start is most of a run's work)
[[gnu::always_inline]] inline void Driver::StartNote(Chan& c, int pitchClass, uint32_t length) {
    const bool legato = c.tieNext;
    auto next = Byte(c.pc);
    c.tieNext = next && *next == bc::kTie;
    c.wait = length;
    uint32_t held = length - static_cast<uint32_t>(8 - c.ratio) * (length >> 3);
    // a tied note keeps the key down into the next note, which starts before it would lift
    c.keyLeft = c.tieNext ? length + 1 : std::max<uint32_t>(held, 1);
    c.note = c.octave * 12 + pitchClass;
    const int number = c.note + c.transpose + transposeAll_;
    c.basePeriod = Period(number);
    if (notes_ != nullptr)
        notes_->Note({c.number, tick_, c.cmdAt, c.mode == 1 ? pitchClass : number, length,
                      c.keyLeft, c.volume, c.mode, legato && c.sounding});
    if (c.mode == 0 && (c.basePeriod < 1 || c.basePeriod > 4095)) {
        int pc = ((number % 12) + 12) % 12;
        int oct = (number - pc) / 12;
        Warn(c, Warning::NoteRange, c.cmdAt, "plays %s%d, outside the chip's range (period %d)",
             bc::kNoteNames[static_cast<size_t>(pc)], oct, c.basePeriod);
    }
    if (legato && c.sounding) return; // a tied note goes on without a new attack
    c.noteTick = 0;
    c.keyOn = true;
    c.sounding = true;
    if (Watched()) {
        // (the tables, sweep and drum words past the note's start show only to a sink)
        c.noise = false;
        c.drumAt.reset();
        c.drumPeriod = -1;
        c.sweep = 0;
        c.modValue = 0;
        c.pitchValue = 0;
        c.modAt.reset();
        c.pitchAt.reset();
    }
    auto pick = [&](const std::vector<uint32_t>& list, int n, const char* kind) {
        std::optional<uint32_t> at;
        if (n < 0) return at;
        if (static_cast<size_t>(n) < list.size())
            at = list[static_cast<size_t>(n)];
        else
            Warn(c, Warning::MissingEntry, c.cmdAt, "selects %s %d, but the song has %zu", kind, n,
                 list.size());
        return at;
    };
    if (c.modDelay > 0) c.modAt = pick(song_.Modulations(), c.modulation, "modulation table");
    if (c.pitchDelay > 0) c.pitchAt = pick(song_.PitchEnvelopes(), c.pitchEnv, "pitch envelope");
    c.modStart = c.modAt.value_or(0);
    c.pitchStart = c.pitchAt.value_or(0);
    int envelope = c.envelope;
    std::optional<uint32_t> drum;
    if (c.mode == 1) {
        if (!song_.Drums()) {
            Warn(c, Warning::MissingEntry, c.cmdAt,
                 "plays a drum, but the song has no percussion table");
            c.sounding = false;
            c.keyOn = false;
            return;
        }
        drum = (*song_.Drums())[static_cast<size_t>(pitchClass)];
    } else if (c.mode == 2) {
        c.noise = true;
        c.noiseFreq = std::clamp(number - 36, 0, 31);
    }
    if ((c.mode != 0) && c.voice < 4)
        Warn(c, Warning::NoiseChannel, c.cmdAt,
             "plays noise or drums, but only channels 5 and 6 have noise");
    RestartEnvelope(c, envelope);
    LoadWave(c, c.wave);
    if (drum) StartDrum(c, pitchClass, *drum);
}

[[gnu::always_inline]] inline void Driver::RecordRun(Chan& c, uint32_t at) {
    // First runs matter where a jump may lead, and to a watcher at its loop targets: where
    // memory_ marks them, and anywhere outside it. Most commands have run before and are
    // marked seen, with nothing left to do.
    const uint32_t i = at - memoryLow_;
    if (i >= memoryCount_) {
        FirstRun(c, at);
        seen_.Put(at, tick_, c.octave, c.timeBase);
        return;
    }
    uint16_t& cell = memory_[i];
    if ((cell & (kFirstRunMark | kSeenMark)) == kSeenMark) return;
    if ((cell & kFirstRunMark) != 0) FirstRun(c, at);
    if ((cell & kSeenMark) == 0) {
        seen_.PutFirst(at, tick_, c.octave, c.timeBase);
        cell |= kSeenMark;
    }
}

// (inlined into RunCommands(): a channel mostly runs a few commands a tick, each of which
// would otherwise pay for a call)
[[gnu::always_inline]] inline bool Driver::Step(Chan& c) {
    const uint32_t at = c.pc;
    c.cmdAt = at;
    if (record_) RecordRun(c, at);
    auto op = Read(c);
    if (!op) return false;
    const int b = *op;
    if (bc::IsNote(b)) {
        std::optional<uint8_t> length;
        if (c.timeBase == 0 && !(length = Read(c))) return false;
        bc::DecodedNote n = *bc::DecodeNote(b, length, c.timeBase);
        if (n.pitch == 0)
            Rest(c, n.ticks);
        else
            StartNote(c, n.pitch - 1, n.ticks);
        return false;
    }
    // The octave commands, which take no operand and are most of the other commands a song
    // runs, without the call.
    if (bc::IsOctaveCommand(b)) {
        c.octave = b - bc::kOctaveBase;
        return true;
    }
    if (b == bc::kOctaveUp) {
        c.octave = std::min(c.octave + 1, kOctaveMax);
        return true;
    }
    if (b == bc::kOctaveDown) {
        c.octave = std::max(c.octave - 1, kOctaveMin);
        return true;
    }
    return Command(c, b);
}

void Driver::FirstRun(Chan& c, uint32_t at) {
    if (auto [it, fresh] = c.firstSeen.try_emplace(at); fresh) {
        it->second = Visit{tick_, StateDigest(c)};
        if (starts_ != nullptr && !reports_[c.report].loopStart &&
            std::binary_search(loopTargets_.begin(), loopTargets_.end(), at))
            mayStart_ = true;
    }
}

bool Driver::Command(Chan& c, int b) {
    const uint32_t at = c.cmdAt;
    auto operand = [&]() -> std::optional<uint8_t> { return Read(c); };
    auto address = [&]() -> std::optional<uint32_t> {
        auto lo = Read(c);
        if (!lo) return std::nullopt;
        auto hi = Read(c);
        if (!hi) return std::nullopt;
        return static_cast<uint32_t>(*lo | (*hi << 8));
    };
    const bc::CommandInfo* info = bc::FindCommand(b);
    if (info == nullptr) {
        Warn(c, Warning::NoCommand, at, "holds $%02X, which is no command: skipped", b);
        return true;
    }
    std::optional<uint8_t> v;
    std::optional<uint32_t> target;
    if (info->operands == 1 && !(v = operand())) return false;
    if (info->operands == 2 && !(target = address())) return false;
    const int n = v ? bc::OperandValue(*info, *v) : 0;

    // Commands that only set a channel setting to their operand.
    static constexpr std::pair<int, int Chan::*> kSettings[] = {
        {bc::kWave, &Chan::wave},
        {bc::kEnvelope, &Chan::envelope},
        {bc::kModulation, &Chan::modulation},
        {bc::kModDelay, &Chan::modDelay},
        {bc::kPitchEnvelope, &Chan::pitchEnv},
        {bc::kPitchDelay, &Chan::pitchDelay},
        {bc::kDetune, &Chan::detune},
        {bc::kSweepChange, &Chan::sweepChange},
        {bc::kSweepTime, &Chan::sweepTime},
        {bc::kTransposeAbsolute, &Chan::transpose},
        {bc::kFadeVolume, &Chan::volSlide},
        {bc::kFadeRight, &Chan::rightSlide},
        {bc::kFadeLeft, &Chan::leftSlide},
    };
    // ...by command byte: 1 + the place in kSettings, 0 for the other commands
    static constexpr auto kSettingOf = [] {
        std::array<uint8_t, 256> of{};
        for (size_t k = std::size(kSettings); k-- > 0;)
            of[static_cast<size_t>(kSettings[k].first)] = static_cast<uint8_t>(k + 1);
        return of;
    }();
    if (const uint8_t k = kSettingOf[static_cast<size_t>(b)]; k != 0) {
        c.*kSettings[k - 1].second = n;
        return true;
    }

    switch (b) {
    case bc::kTimeBase:
        c.timeBase = n & 0x0F;
        return true;
    case bc::kTie: // looked at when the note before it started
        return true;
    case bc::kTempo:
        if (n != tempo_ && tempoCommands_.insert(at).second)
            tempoChanges_.push_back({tick_, n, c.number, at});
        tempo_ = n;
        reload_ = TimerReload(tempo_);
        return true;
    case bc::kVolume:
        c.volume = std::min(n, 31);
        return true;
    case bc::kPan:
        c.pan = static_cast<uint8_t>(n);
        return true;
    case bc::kOnOffRatio:
        c.ratio = std::clamp(n, 1, 8);
        return true;
    case bc::kVolumeChange:
        c.volume = std::clamp(c.volume + n, 0, 31);
        return true;
    case bc::kSectionStart:
        c.section = c.pc;
        if (!reports_[c.report].loopStart) mayStart_ = true;
        return true;
    case bc::kSectionReturn:
        if (!c.section) {
            Warn(c, Warning::UnmatchedEnd, at, "returns to a section that was never started");
            return true;
        }
        c.pc = *c.section;
        Arrive(c, at);
        return true;
    case bc::kRepeatStart:
        if (c.repeats.size() >= static_cast<size_t>(kRepeatDepth)) {
            Warn(c, Warning::TooDeep, at,
                 "nests repeats deeper than the driver allows (%d): the repeat is ignored",
                 kRepeatDepth);
            return true;
        }
        c.repeats.push_back({c.pc, n == 0 ? 2 : n});
        return true;
    case bc::kRepeatEnd:
        if (c.repeats.empty()) {
            Warn(c, Warning::UnmatchedEnd, at, "ends a repeat that was never started");
            return true;
        }
        if (--c.repeats.back().remaining > 0)
            c.pc = c.repeats.back().start;
        else
            c.repeats.pop_back();
        return true;
    case bc::kModCorrection:
        c.modCorrection = n & 7;
        return true;
    case bc::kJump:
        c.pc = *target;
        Arrive(c, at);
        return true;
    case bc::kCall: {
        if (c.calls.size() >= static_cast<size_t>(kCallDepth)) {
            Warn(c, Warning::TooDeep, at,
                 "calls deeper than the driver allows (%d levels): the call is skipped",
                 kCallDepth);
            return true;
        }
        c.calls.push_back(c.pc);
        c.pc = *target;
        ChannelReport& r = reports_[c.report];
        r.maxCallDepth = std::max(r.maxCallDepth, static_cast<int>(c.calls.size()));
        return true;
    }
    case bc::kReturn:
        if (c.calls.empty()) {
            EndChannel(c, Warning::UnmatchedEnd, "returns without a call: the channel ends");
            return false;
        }
        c.pc = c.calls.back();
        c.calls.pop_back();
        return true;
    case bc::kTransposeRelative:
        c.transpose = std::clamp(c.transpose + n, -128, 127);
        return true;
    case bc::kTransposeAll:
        transposeAll_ = n;
        return true;
    case bc::kMode:
        if (n > 2) Warn(c, Warning::UnknownMode, at, "sets mode %d, which the driver lacks", n);
        c.mode = n <= 2 ? n : 0;
        return true;
    case bc::kFadeOut:
        fadeRate_ = n;
        return true;
    case bc::kEnd:
        EndChannel(c, std::nullopt, nullptr);
        return false;
    default:
        return true;
    }
}

void Driver::Rest(Chan& c, uint32_t length) {
    if (notes_ != nullptr) notes_->Note({c.number, tick_, c.cmdAt, -1, length, 0, c.volume, 0});
    c.wait = length;
    c.keyOn = false;
    c.sounding = false;
    c.tieNext = false;
    c.noteTick = 0;
}

namespace {

// One word of a drum's list: its kind and operand; End where the list ends or is cut short.
struct DrumStep {
    bc::DrumWord kind = bc::DrumWord::End;
    uint8_t first = 0, arg = 0;
    uint32_t size = 0;
};

DrumStep DrumStepAt(const Driver& song, uint32_t at) {
    auto b = song.Byte(at);
    if (!b) return {};
    const bc::DrumWord kind = bc::DrumWordOf(*b);
    if (kind == bc::DrumWord::End) return {};
    if (kind == bc::DrumWord::Noise) return {kind, *b, 0, 1};
    auto arg = song.Byte(at + 1);
    if (!arg) return {};
    return {kind, *b, *arg, 2};
}

constexpr int kDrumWordsMax = 4096; // far more than a drum holds: a list without its end

} // namespace

const std::vector<Driver::DrumStart>& Driver::ReadDrumStarts(int drum, uint32_t at) {
    auto& slot = drumStarts_[static_cast<size_t>(drum)];
    slot.emplace();
    uint32_t p = at;
    for (int n = 0; n < kDrumWordsMax; ++n) {
        const DrumStep w = DrumStepAt(*this, p);
        if (w.kind == bc::DrumWord::End) break;
        if (w.kind == bc::DrumWord::Envelope || w.kind == bc::DrumWord::Pan ||
            w.kind == bc::DrumWord::Wave)
            slot->push_back({w.kind, w.arg});
        p += w.size;
    }
    return *slot;
}

// (inlined into StartNote(), its one caller)
[[gnu::always_inline]] inline void Driver::StartDrum(Chan& c, int drum, uint32_t at) {
    // Every envelope, wave and pan word takes effect at the note's start, wherever it stands
    // in the list; the tone and noise words then play one a tick.
    for (const DrumStart& w : DrumStarts(drum, at)) {
        if (w.kind == bc::DrumWord::Envelope) RestartEnvelope(c, w.arg);
        if (w.kind == bc::DrumWord::Pan) c.pan = w.arg;
        if (w.kind == bc::DrumWord::Wave) LoadWave(c, w.arg);
    }
    c.drumAt = at;
    if (Watched()) ApplyDrum(c); // its tones and noise show only in what a sink is told
}

void Driver::ApplyDrum(Chan& c) {
    // The next tone or noise word; the other words took effect at the note's start.
    for (int n = 0; n < kDrumWordsMax && c.drumAt; ++n) {
        const DrumStep w = DrumStepAt(*this, *c.drumAt);
        if (w.kind == bc::DrumWord::End) break;
        *c.drumAt += w.size;
        if (w.kind == bc::DrumWord::Noise) {
            c.noise = true;
            c.noiseFreq = w.first & 0x1F;
            return;
        }
        if (w.kind == bc::DrumWord::Tone) {
            c.noise = false;
            c.drumPeriod = ((w.first & 0x0F) << 8) | w.arg;
            return;
        }
    }
    c.drumAt.reset();
}

void Driver::StartEnvelope(Chan& c, int index) {
    // (field by field: a whole new Envelope goes through the stack in pieces and stalls)
    c.env.at.reset();
    c.env.level = kFullLevel;
    c.env.rate = 0;
    c.env.remaining = 0;
    c.env.release = 0;
    c.env.hasRelease = false;
    if (index < 0) return; // no envelope: the full level, held
    const auto& list = song_.Envelopes();
    if (static_cast<size_t>(index) >= list.size()) {
        Warn(c, Warning::MissingEntry, c.cmdAt, "selects volume envelope %d, but the song has %zu",
             index, list.size());
        return;
    }
    if (c.envelopeChecked[static_cast<size_t>(index)] == 0) {
        c.envelopeChecked[static_cast<size_t>(index)] = 1;
        CheckEnvelopeRises(c, index, list[static_cast<size_t>(index)]);
    }
    const EnvelopeStart& start = envelopeStarts_[static_cast<size_t>(index)];
    c.env.release = start.release;
    c.env.hasRelease = start.hasRelease;
    // Where the envelope goes from here shows only in what a sink is told.
    if (!Watched()) return;
    c.env.at = start.at;
    AdvanceEnvelope(c);
}

// Warns when the envelope at `at` never takes the level to one volume step while the key is
// down: every note it plays is silent.
void Driver::CheckEnvelopeRises(const Chan& c, int index, uint32_t at) {
    constexpr int kOneStep = 1 << 10; // the level of volume register 1
    int level = kFullLevel, highest = -1;
    for (int guard = 0; guard < 4096; ++guard) {
        auto b = Byte(at);
        auto w = Word(at + 1);
        if (!b || *b == bc::kEnvelopeEnd || !w) break;
        at += 3;
        if (*b == bc::kEnvelopeRelease) continue; // after the key: not what a note plays
        if (*b == bc::kEnvelopeLevel) {
            level = std::min<int>(*w, kLevelMax);
            continue;
        }
        const int rate = static_cast<int16_t>(*w);
        highest = std::max(highest, level);
        if (*b == 0) { // a decay for ever: to the top or the bottom
            if (rate > 0) return;
            level = std::clamp(level + rate, 0, kLevelMax);
            break;
        }
        level = std::clamp(level + rate * *b, 0, kLevelMax);
        highest = std::max(highest, level);
    }
    highest = std::max(highest, level); // the level it holds
    if (highest >= kOneStep) return;
    Warn(c, Warning::SilentEnvelope, c.cmdAt,
         "plays volume envelope %d, silent while the key is down: its level peaks at %d, below "
         "1024 (one volume step; 31744 is full)",
         index, highest);
}

// Runs the envelope's items up to its next decay (or its end, where the level holds).
void Driver::AdvanceEnvelope(Chan& c) {
    Envelope& e = c.env;
    uint32_t at = e.at.value_or(0); // (held here, and put back once)
    for (int guard = 0; guard < 4096 && e.at; ++guard) {
        auto b = Byte(at);
        auto w = Word(at + 1);
        if (!b || *b == bc::kEnvelopeEnd || !w) break;
        at += 3;
        if (*b == bc::kEnvelopeLevel) {
            e.level = std::min<int>(*w, kLevelMax);
            continue;
        }
        e.rate = static_cast<int16_t>(*w);
        e.remaining = *b == 0 ? -1 : *b;
        e.at = at;
        return;
    }
    e.at.reset();
    e.remaining = 0;
}

[[gnu::always_inline]] inline void Driver::StepEnvelope(Chan& c) {
    Envelope& e = c.env;
    if (!c.keyOn) {
        if (!e.hasRelease) return;
        e.level = std::clamp(static_cast<int>(e.level) + e.release, 0, kLevelMax);
        if (e.level == 0) c.sounding = false;
        return;
    }
    if (e.remaining == 0) return;
    e.level = std::clamp(static_cast<int>(e.level) + e.rate, 0, kLevelMax);
    if (e.remaining > 0 && --e.remaining == 0) AdvanceEnvelope(c);
}

// The next value of a modulation table or pitch envelope; at the $80 end a modulation
// table starts again and a pitch envelope holds its last value.
int Driver::TableValue(std::optional<uint32_t>& at, uint32_t start, bool loop, int last) {
    if (!at) return last;
    auto b = Byte(*at);
    if (b && *b == bc::kValueTableEnd && loop) {
        at = start;
        b = Byte(start);
    }
    if (!b || *b == bc::kValueTableEnd) return last;
    *at += 1;
    return AsSigned(*b);
}

int Driver::VolumeRegister(const Chan& c) const {
    int v = static_cast<int>(c.env.level >> 10) + (c.volume - 31) - fadeOut_;
    return std::clamp(v, 0, 31);
}

void Driver::Update(Chan& c) {
    c.steady = 0;
    if (c.ended && !ControlOn(c)) return;
    auto slide = [](int rate, int& frac, int value, int lo, int hi) {
        if (rate == 0) return value;
        frac += rate;
        int steps = frac / 128;
        frac -= steps * 128;
        return std::clamp(value + steps, lo, hi);
    };
    c.volume = slide(c.volSlide, c.volFrac, c.volume, 0, 31);
    int right = slide(c.rightSlide, c.rightFrac, c.pan & 0x0F, 0, 15);
    int left = slide(c.leftSlide, c.leftFrac, c.pan >> 4, 0, 15);
    c.pan = static_cast<uint8_t>((left << 4) | right);

    if (c.sounding && c.noteTick > 0) {
        StepEnvelope(c);
        if (c.drumAt) ApplyDrum(c);
        if (Sweeps(c, c.noteTick)) c.sweep += c.sweepChange;
        if (c.modAt && c.noteTick >= static_cast<uint64_t>(c.modDelay)) {
            int m = TableValue(c.modAt, c.modStart, true, 0);
            if (c.modCorrection != 0) {
                int shift = c.modCorrection - c.octave;
                m = shift >= 0 ? m * (1 << std::min(shift, 8)) : m >> std::min(-shift, 15);
            }
            c.modValue = m;
        }
        if (c.pitchAt && c.noteTick >= static_cast<uint64_t>(c.pitchDelay))
            c.pitchValue = TableValue(c.pitchAt, c.pitchStart, false, c.pitchValue);
    }
    if (notes_ != nullptr && !c.ended) notes_->Level(c.number, c.sounding ? VolumeRegister(c) : 0);
    WriteRegisters(c);
    if (!outputs_.empty() && fadeRate_ == 0) c.steady = SteadyTicks(c);
}

bool Driver::Sweeps(const Chan& c, uint64_t noteTick) {
    return c.sweepChange != 0 &&
           (c.sweepTime == 0 || noteTick <= static_cast<uint64_t>(c.sweepTime));
}

uint32_t Driver::SteadyTicks(const Chan& c) const {
    // Each bound counts the ticks after this one in which nothing but the envelope (its
    // steps, items and release, and the key's release) moves.
    uint64_t ticks = UINT32_MAX;
    if (!c.ended) {
        if (c.wait == 0) return 0;
        ticks = c.wait - 1; // the channel's next commands run in tick + wait
    }
    // (slides move the volume and pan the channel keeps even while it is off)
    if (c.volSlide != 0 || c.rightSlide != 0 || c.leftSlide != 0) return 0;
    if (!c.sounding) return static_cast<uint32_t>(ticks); // off until a command
    if (c.drumAt) return 0;
    const uint64_t next = c.noteTick + 1; // the note's tick count in the next tick
    if (Sweeps(c, next)) return 0;
    // A table that has not started yet; a pitch envelope held at its end stays.
    auto before = [next](int delay) {
        return next < static_cast<uint64_t>(delay) ? static_cast<uint64_t>(delay) - next : 0;
    };
    if (c.modAt) ticks = std::min(ticks, before(c.modDelay));
    if (c.pitchAt) {
        auto b = Byte(*c.pitchAt);
        if (b && *b != bc::kValueTableEnd) ticks = std::min(ticks, before(c.pitchDelay));
    }
    return static_cast<uint32_t>(ticks);
}

int Driver::ControlOf(const Chan& c) const {
    const int vol = c.sounding ? VolumeRegister(c) : 0;
    return vol > 0 ? 0x80 | vol : 0;
}

void Driver::AskWave(Chan& c, int wave) {
    c.waveAsked = wave;
    // Before any wave command a channel plays the first wave, or the square without waves.
    if (wave < 0) wave = song_.Waves().empty() ? kDefaultWave : 0;
    int id = wave >= 0 && static_cast<size_t>(wave) < song_.Waves().size() ? wave : kDefaultWave;
    if (id == kDefaultWave && wave != kDefaultWave)
        Warn(c, Warning::MissingEntry, c.cmdAt,
             "selects wave %d, but the song has %zu with data: a square wave plays", wave,
             song_.Waves().size());
    if (c.loadedWave != id) LoadWaveId(c, id);
}

void Driver::LoadWaveId(Chan& c, int id) {
    if (starts_ != nullptr && !wavesNoted_) {
        HeldWaves(tickWaves_); // as the tick began, for a fork in it
        wavesNoted_ = true;
    }
    c.loadedWave = id;
    if (!outputs_.empty()) pendingWaves_.emplace_back(c.voice, id);
}

void Driver::PutWave(Output& o, int voice, int id) {
    for (Chan& c : chans_)
        if (c.voice == voice) c.steady = 0;
    // At most the select, two writes to register 4 and the samples: room for them, then the
    // writes put straight in.
    if (o.count + 3 + bc::kWaveSamples > o.batch.size()) Flush(o);
    Select(o, voice);
    RegPair* out = o.batch.data() + o.count;
    *out++ = {4, 0x40}; // direct output on with the channel off: the write index goes to 0
    *out++ = {4, 0x00};
    const uint32_t at = id != kDefaultWave ? song_.Waves()[static_cast<size_t>(id)] : 0;
    for (uint32_t i = 0; i < bc::kWaveSamples; ++i) {
        uint8_t s = i < bc::kWaveSamples / 2 ? 31 : 0;
        if (id != kDefaultWave) s = Byte(at + i).value_or(0);
        *out++ = {6, static_cast<uint8_t>(s & 0x1F)};
    }
    o.count = static_cast<size_t>(out - o.batch.data());
    o.regs[static_cast<size_t>(voice)].control = 0;
    o.put[static_cast<size_t>(voice)] = 0;
}

void Driver::WriteRegisters(Chan& c) {
    if (outputs_.empty()) return; // what the chip holds matters only to a sink
    int period = c.drumPeriod >= 0 ? c.drumPeriod : c.basePeriod;
    period += c.detune + c.sweep + c.modValue + c.pitchValue;
    period = std::clamp(period, 1, 4096) & 0x0FFF;
    const int control = ControlOf(c);
    c.control = control;
    int noise = c.noise && c.sounding && c.voice >= 4 ? 0x80 | c.noiseFreq : 0;
    // A voice that is off gets its register 4 alone, whatever the others would be.
    const uint64_t packed = control == 0
                                ? 1
                                : uint64_t{1} << 63 | uint64_t(period) | uint64_t(control) << 16 |
                                      uint64_t(c.pan) << 24 | uint64_t(noise) << 32;
    const auto voice = static_cast<size_t>(c.voice);
    for (Output& o : outputs_) {
        if (o.put[voice] == packed) continue;
        o.put[voice] = packed;
        PutRegisters(o, c, period, control, noise);
    }
}

[[gnu::always_inline]] inline void Driver::PutControl(Chan& c, int control) {
    // What PutRegisters() writes when only register 4 differs from what it was last given.
    c.control = control;
    const auto voice = static_cast<size_t>(c.voice);
    for (Output& o : outputs_) {
        uint64_t& put = o.put[voice];
        put = control == 0 ? 1 : (put & ~(uint64_t{0xFF} << 16)) | uint64_t(control) << 16;
        int& held = o.regs[voice].control;
        if (held == control) continue;
        held = control;
        if (o.count + 2 > o.batch.size()) Flush(o);
        if (o.selected != c.voice) {
            o.batch[o.count++] = {0, static_cast<uint8_t>(voice)};
            o.selected = c.voice;
        }
        o.batch[o.count++] = {4, static_cast<uint8_t>(control)};
    }
}

void Driver::PutRegisters(Output& o, const Chan& c, int period, int control, int noise) {
    // At most the select and five registers: room for them, then the writes put straight in.
    if (o.count + 6 > o.batch.size()) Flush(o);
    ChipRegs& held = o.regs[static_cast<size_t>(c.voice)];
    RegPair* out = o.batch.data() + o.count;
    const auto voice = static_cast<uint8_t>(c.voice);
    bool selected = o.selected == c.voice;
    auto put = [&](int& was, int value, uint8_t r) {
        if (was == value) return;
        if (!selected) *out++ = {0, voice};
        selected = true;
        *out++ = {r, static_cast<uint8_t>(value)};
        was = value;
    };
    if (control != 0) {
        int lo = period & 0xFF, hi = period >> 8;
        int heldLo = held.period < 0 ? -1 : held.period & 0xFF;
        int heldHi = held.period < 0 ? -1 : held.period >> 8;
        put(heldLo, lo, 2);
        put(heldHi, hi, 3);
        held.period = period;
        put(held.balance, c.pan, 5);
        if (c.voice >= 4) put(held.noise, noise, 7);
    }
    put(held.control, control, 4);
    if (selected) o.selected = c.voice;
    o.count = static_cast<size_t>(out - o.batch.data());
}

} // namespace plinkfold::play
