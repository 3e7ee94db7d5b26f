// A model of the sound driver: it runs a track's channel byte code once per timer tick and
// writes the chip registers that the driver would write. Where the real driver's inner
// working is not known, the model follows the documented behaviour of each command.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "base/warnings.h"
#include "format/layout.h"
#include "play/psg.h"
#include "play/song_view.h"

namespace plinkfold::play {

inline constexpr int kCallDepth = 4;           // return addresses the driver keeps per channel
inline constexpr int kRepeatDepth = 8;         // nested repeats per channel
inline constexpr int kCommandsPerTick = 1024;  // more commands in one tick: a loop without notes
inline constexpr uint16_t kFullLevel = 0x7C00; // envelope level of a channel without envelope

// Timer reload value for a song tempo (35-255); tempo 0 (none) gives the driver's default.
int TimerReload(int tempo);
// Chip clocks of one tick at that reload value: (N + 1) * 1024 clocks of 7,159,090 Hz.
inline uint64_t TickClocks(int reload) {
    return static_cast<uint64_t>(reload + 1) * 512;
}
// Ticks a second at a song tempo.
double TicksPerSecond(int tempo);
// Quarter notes (a quarter of a whole note's 192 ticks) a minute at a song tempo, and with
// ticks of `clocksPerTick` chip clocks.
double BeatsPerMinute(int tempo);
double BeatsPerMinuteOfTicks(uint64_t clocksPerTick);
// Equal-tempered period of a note number (octave * 12 + semitone, C4 = 48, A4 = 440 Hz);
// may fall outside the chip's 12 bits.
int NotePeriod(int noteNumber);

// Something worth telling the musician, found while playing: one of the named warnings.
struct DriverWarning {
    Warning kind = Warning::NoData;
    int channel = 0; // 1-6
    uint32_t address = 0;
    std::string text;
};

// What the driver did with one command: for the listing.
struct CommandSeen {
    uint64_t tick = 0;
    int octave = 4;
    int timeBase = 0;
};

// A tempo command that changed the tempo, at its first run.
struct TempoChange {
    uint64_t tick = 0; // the tick it ran in
    int tempo = 0;
    int channel = 0; // 1-6
    uint32_t address = 0;
};

// A note or rest as the driver starts it, for the piano roll.
struct NoteEvent {
    int channel = 0; // 1-6
    uint64_t tick = 0;
    uint32_t address = 0; // of the note command
    int note = -1;        // note number with the transposes (C4 = 48); -1 for a rest
    uint32_t length = 0;  // ticks to the next command
    uint32_t held = 0;    // ticks the key stays down
    int volume = 0;       // the channel's V, 0-31
    int mode = 0;         // 0 tone, 1 drum (note: the drum, 0-11), 2 noise
    bool tied = false;    // goes on from the note before without a new attack
};

class NoteSink {
  public:
    virtual ~NoteSink() = default;
    virtual void Note(const NoteEvent& e) = 0;
    // The output level (0-31) the chip gets for `channel` in a tick of its latest note or rest.
    virtual void Level(int channel, int level) {
        (void)channel;
        (void)level;
    }
};

struct ChannelReport {
    int channel = 0; // 1-6
    uint32_t start = 0;
    std::optional<uint64_t> endTick;   // the tick at which it ended ($FF or a stop)
    std::optional<uint64_t> loopStart; // the tick from which it repeats for ever
    uint64_t loopLength = 0;           // ticks
    int maxCallDepth = 0;
};

// `bytes` bytes of zeroes whose pages are touched only where they are written (a large block is
// mapped from the system, a small one taken from the heap); throws std::bad_alloc.
void* ZeroedBytes(size_t bytes);
void FreeZeroed(void* block, size_t bytes);

// Values by address: a flat table over the song's memory, a hash map where that memory is
// spread too far for one. T is a plain value whose all-zero bytes are "none put": the flat
// table is taken zeroed from the system, so only the pages a run reaches are ever touched.
template <typename T> class AddressTable {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    AddressTable() = default;
    AddressTable(const AddressTable& other) { *this = other; }
    AddressTable(AddressTable&&) noexcept = default;
    AddressTable& operator=(AddressTable&&) noexcept = default;
    AddressTable& operator=(const AddressTable& other) {
        if (this == &other) return *this;
        low_ = other.low_;
        flat_ = other.flat_;
        size_ = 0;
        slots_ = Zeroed(other.size_);
        size_ = other.size_;
        if (size_ > 0) std::memcpy(slots_.get(), other.slots_.get(), size_ * sizeof(T));
        spread_ = other.spread_;
        return *this;
    }

    void Cover(uint32_t low, uint64_t size) {
        low_ = low;
        flat_ = size <= kFlatMax;
        size_ = 0;
        slots_.reset();
        if (flat_) {
            slots_ = Zeroed(static_cast<size_t>(size));
            size_ = static_cast<size_t>(size);
        }
    }
    // The value at `address`, or null when none was put there.
    const T* Find(uint32_t address) const {
        if (InFlat(address)) {
            const T& slot = slots_[address - low_];
            return slot.Set() ? &slot : nullptr;
        }
        auto it = spread_.find(address); // (where Put() keeps what falls outside the table)
        return it == spread_.end() ? nullptr : &it->second;
    }
    // The slot of `address` in the flat table, or null where the address falls outside it.
    T* Slot(uint32_t address) { return InFlat(address) ? &slots_[address - low_] : nullptr; }
    // Puts `value` at `address` unless one is there; true when it was put.
    bool Put(uint32_t address, const T& value) {
        if (T* slot = Slot(address)) {
            if (slot->Set()) return false;
            *slot = value;
            return true;
        }
        return spread_.emplace(address, value).second;
    }

  private:
    bool InFlat(uint32_t address) const {
        return flat_ && address >= low_ && uint64_t{address} - low_ < size_;
    }
    struct Free {
        size_t bytes = 0;
        void operator()(T* p) const { FreeZeroed(p, bytes); }
    };
    static std::unique_ptr<T[], Free> Zeroed(size_t size) {
        if (size == 0) return nullptr;
        const size_t bytes = size * sizeof(T);
        return std::unique_ptr<T[], Free>(static_cast<T*>(ZeroedBytes(bytes)), Free{bytes});
    }
    static constexpr uint64_t kFlatMax = 1 << 20;
    uint32_t low_ = 0;
    bool flat_ = false;
    size_t size_ = 0;
    std::unique_ptr<T[], Free> slots_;
    std::unordered_map<uint32_t, T> spread_; // addresses outside the flat table
};

// The commands a run executed, by address, with their first execution: a table of 4-byte
// entries over the song's memory, as a run reaches most of the commands it holds; a first run
// past the ticks an entry holds is kept whole beside it.
class CommandsSeen {
  public:
    void Cover(uint32_t low, uint64_t size) { table_.Cover(low, size); }
    // The first execution of the command at `address`, when it ran.
    std::optional<CommandSeen> Find(uint32_t address) const {
        if (const Packed* p = table_.Find(address))
            return CommandSeen{p->bits >> kTickShift,
                               static_cast<int>((p->bits >> 4) & 0x0F) + kOctaveLow,
                               static_cast<int>(p->bits & 0x0F)};
        if (late_.empty()) return std::nullopt;
        auto it = late_.find(address);
        return it == late_.end() ? std::nullopt : std::optional<CommandSeen>(it->second);
    }
    // Records a run of the command at `address` unless one is there; the runs come in the
    // order of their ticks, so a first run kept whole is never followed by one in the table.
    // (The octave is one of the driver's, -2 to 12, and the time base 0 to 15.)
    void Put(uint32_t address, uint64_t tick, int octave, int timeBase) {
        if (tick < kTickLimit) {
            if (table_.Put(address, Pack(tick, octave, timeBase))) ++size_;
        } else {
            PutLate(address, CommandSeen{tick, octave, timeBase});
        }
    }
    // Put() of a command whose first run is known to be not yet recorded: the table's entry is
    // written without being read first, as a page of the table first read and then written
    // costs two faults.
    void PutFirst(uint32_t address, uint64_t tick, int octave, int timeBase) {
        Packed* slot = tick < kTickLimit ? table_.Slot(address) : nullptr;
        if (slot == nullptr) {
            Put(address, tick, octave, timeBase);
            return;
        }
        *slot = Pack(tick, octave, timeBase);
        ++size_;
    }
    size_t Size() const { return size_; } // the commands recorded

  private:
    [[gnu::noinline]] void PutLate(uint32_t address, const CommandSeen& first) {
        if (table_.Find(address) == nullptr && late_.emplace(address, first).second) ++size_;
    }
    static constexpr int kOctaveLow = -2;
    static constexpr int kTickShift = 9;
    static constexpr uint32_t kSetBit = 1 << 8;
    static constexpr uint64_t kTickLimit = uint64_t{1} << (32 - kTickShift);
    struct Packed {
        uint32_t bits = 0; // tick, 1, octave + 2, time base; 0: none
        bool Set() const { return bits != 0; }
    };
    static Packed Pack(uint64_t tick, int octave, int timeBase) {
        return {static_cast<uint32_t>(tick) << kTickShift | kSetBit |
                static_cast<uint32_t>(octave - kOctaveLow) << 4 |
                static_cast<uint32_t>(timeBase & 0x0F)};
    }
    AddressTable<Packed> table_;
    std::unordered_map<uint32_t, CommandSeen> late_; // first runs from tick kTickLimit on
    size_t size_ = 0;
};

// The first run of an address by a channel: its tick and a digest of the channel's state.
struct Visit {
    uint64_t tick = 0;
    uint64_t state = 0;
};

// Told by a run that may be split at the start of a loop: in each tick in which a loop can
// start (the first, and every one in which a channel first ran a place of LoopTargets(),
// jumped, started a section or ended), after its commands and before its writes.
class LoopStarts {
  public:
    virtual ~LoopStarts() = default;
    // The places a jump may lead to (the labels), in order.
    virtual std::vector<uint32_t> LoopTargets() const = 0;
    virtual void MayStartHere(class Driver& driver) = 0;
};

class Driver {
  public:
    // Plays entry `track` of the song's track index table; writes go to `sink` (may be null).
    Driver(const SongView& song, int track, RegisterSink* sink);

    // Runs one tick at the current clock; false once every channel has ended or a fade-out
    // has stopped the song.
    bool Tick() { return !Watched() && starts_ == nullptr ? UnwatchedTick() : WatchedTick(); }
    uint64_t Ticks() const { return tick_; }
    uint64_t Clock() const { return clock_; }
    bool Stopped() const { return stopped_; }
    bool Finished() const { return stopped_ || playing_ == 0; }

    const std::vector<ChannelReport>& Reports() const { return reports_; }
    const std::vector<DriverWarning>& Warnings() const { return warnings_; }
    const std::vector<TempoChange>& TempoChanges() const { return tempoChanges_; }
    // True when every channel has ended or found its loop.
    bool Settled() const { return stopped_ || unsettled_ == 0; }
    // The ticks from now on in which nothing can be seen to happen: no channel runs a command
    // and no fade-out runs, with no register or note sink to tell of the envelopes, slides
    // and tables in between. 0 when the next tick is not such a tick.
    uint64_t QuietTicks() const {
        if (Watched() || fadeRate_ > 0 || stopped_) return 0;
        return quiet_;
    }
    // Runs `ticks` quiet ticks (at most QuietTicks()) at once. (Without sinks each channel's
    // counters are brought on when it next runs commands.)
    void SkipQuiet(uint64_t ticks) {
        quiet_ -= ticks;
        clock_ += ticks * TickClocks(reload_);
        tick_ += ticks;
    }
    // Chip clocks of the tick that runs next, when no command changes the tempo in it.
    uint64_t TickLength() const { return TickClocks(reload_); }
    // Writes the whole chip state again (waves, periods, volumes, balances) with the next
    // tick, so that what follows does not rely on earlier writes: the start of a VGM loop.
    void RewriteState();
    // Tells `starts` (may be null) of every tick in which a loop may start; set before the
    // first tick.
    void WatchLoopStarts(LoopStarts* starts);
    // From LoopStarts::MayStartHere: a second output to `sink`, writing from this tick on what
    // the writes would be had RewriteState() been called before it. Returns its number.
    int Fork(RegisterSink* sink);
    // True when the fork's chip registers, as far as they decide any later write, are the
    // same as the first output's: from here on both write the same.
    bool SameAsFirst(int fork) const;
    void DropFork(int fork);
    // Commands executed, by address, with their first execution.
    const CommandsSeen& Seen() const { return seen_; }
    // Keeps no record of where the channels go (first runs, loops, the commands seen): for a
    // run whose plan is already known, which only wants the writes.
    void KeepNoRecord() { record_ = false; }
    // Tells `sink` (may be null) of every note and rest as it starts; set before the first
    // tick (a run without sinks keeps no envelope or drum state).
    void SetNoteSink(NoteSink* sink) {
        notes_ = sink;
        watched_ = !outputs_.empty() || notes_ != nullptr;
    }
    // What the run found, handed over at its end.
    CommandsSeen TakeSeen() { return std::move(seen_); }
    std::vector<DriverWarning> TakeWarnings() { return std::move(warnings_); }
    std::vector<TempoChange> TakeTempoChanges() { return std::move(tempoChanges_); }

    // The song's memory as the driver reads it.
    std::optional<uint8_t> Byte(uint32_t address) const {
        // (an address below the memory wraps round past its end)
        const uint32_t i = address - memoryLow_;
        if (i < memoryCount_) {
            const uint16_t b = memory_[i];
            if ((b & kNoByte) != 0) return std::nullopt;
            return static_cast<uint8_t>(b); // (the marks above the byte fall away)
        }
        if (memoryCount_ == 0) return song_.ByteAt(address);
        return std::nullopt;
    }
    std::optional<uint16_t> Word(uint32_t address) const;

  private:
    struct Envelope {
        std::optional<uint32_t> at; // next item; none once held
        uint32_t level = kFullLevel;
        int32_t rate = 0;
        int remaining = 0; // ticks of the current decay; -1 for ever
        int32_t release = 0;
        bool hasRelease = false;
    };
    struct Repeat {
        uint32_t start;
        int remaining;
    };
    struct Chan {
        int number = 0; // 1-6
        int voice = 0;  // chip channel 0-5
        size_t report = 0;
        uint32_t pc = 0;
        uint32_t cmdAt = 0; // the command being run, for warnings
        bool ended = false;
        std::vector<uint32_t> calls;
        std::vector<Repeat> repeats;
        std::optional<uint32_t> section;
        uint64_t counted = 0; // the tick up to which the counters below have been brought
        uint32_t wait = 0;    // ticks before the next command is read
        uint32_t keyLeft = 0; // ticks before the key is released
        bool keyOn = false;
        bool sounding = false;
        bool tieNext = false; // the running note is tied to the next one
        // settings
        int octave = 4, timeBase = 0, volume = 31, ratio = 8, mode = 0;
        uint8_t pan = 0xFF;
        int transpose = 0, detune = 0;
        int wave = -1, envelope = -1, modulation = -1, modDelay = 0, modCorrection = 0;
        int pitchEnv = -1, pitchDelay = 0, sweepChange = 0, sweepTime = 0;
        int volSlide = 0, rightSlide = 0, leftSlide = 0; // steps/128 a tick
        int volFrac = 0, rightFrac = 0, leftFrac = 0;
        // the running note
        int note = -1;         // note number before transposes
        uint64_t noteTick = 0; // ticks since the note started
        int basePeriod = 0;
        Envelope env;
        std::optional<uint32_t> modAt, pitchAt;
        uint32_t modStart = 0, pitchStart = 0;
        int modValue = 0, pitchValue = 0, sweep = 0;
        std::optional<uint32_t> drumAt; // drum words still to apply
        bool noise = false;
        int noiseFreq = 0;
        int drumPeriod = -1;
        int loadedWave = -2;       // the wave the chip holds
        int waveAsked = INT32_MIN; // the wave LoadWave() was last asked for
        // Ticks to come in which only the envelope moves (see SteadyTicks()), and register 4
        // as last worked out for it.
        uint32_t steady = 0;
        int control = 0;
        // loop detection: the first run of each place a jump may lead to, with the state that
        // decides where the channel goes from there (calls, repeats, section, time base), by
        // address (a map, as such places are few: a table over the song's memory would touch
        // a page of it for each)...
        std::unordered_map<uint32_t, Visit> firstSeen;
        // ...and, for a jump back to a place first reached in another state, (jump, state)
        // -> tick, so that the loop shows once a jump is reached twice in one state
        struct Arrival {
            uint64_t tick;
            uint32_t target;
        };
        std::map<std::vector<uint32_t>, Arrival> arrivals;
        std::vector<uint8_t> envelopeChecked; // volume envelopes whose rise has been checked (1)
    };

    // A sink is told of what the chip gets or of the notes' levels: without one, the
    // envelopes, drums, slides and tables past a note's start are never seen.
    bool Watched() const { return watched_; }
    // Tick() for a run that is not watched (no sinks, no loop watcher), and for one that is.
    bool UnwatchedTick();
    bool WatchedTick();
    void RunCommands(Chan& c);
    bool Step(Chan& c); // one command; false when the channel waits or ended
    // Step() past a note and the octave commands: the command of byte `b` at c.cmdAt, its
    // operands still to read.
    [[gnu::noinline]] bool Command(Chan& c, int b);
    // Records the channel's first run of `at`, a place a jump may lead to.
    [[gnu::noinline]] void FirstRun(Chan& c, uint32_t at);
    void StartNote(Chan& c, int pitchClass, uint32_t length);
    void Rest(Chan& c, uint32_t length);
    // A drum's envelope, pan and wave words, which take effect at its note's start.
    struct DrumStart {
        format::DrumWord kind;
        uint8_t arg;
    };
    // The song's memory never changes: each drum's list is read once.
    const std::vector<DrumStart>& DrumStarts(int drum, uint32_t at) {
        const auto& slot = drumStarts_[static_cast<size_t>(drum)];
        return slot ? *slot : ReadDrumStarts(drum, at);
    }
    [[gnu::noinline]] const std::vector<DrumStart>& ReadDrumStarts(int drum, uint32_t at);
    void StartDrum(Chan& c, int drum, uint32_t at);
    void ApplyDrum(Chan& c);
    // Brings the channel's counters (note tick, wait, key) on by `ticks` ticks without
    // commands. A run with sinks counts every tick as it ends; one without counts a channel's
    // ticks only as its next commands run, as nothing sees them in between.
    static void CountTicks(Chan& c, uint64_t ticks);
    void Update(Chan& c);
    void SteadyTick(Chan& c); // Update() in a tick that SteadyTicks() counted
    // What the chip holds, by voice, as one output has written it: each write goes only
    // where it changes something.
    struct ChipRegs {
        int period = -1, control = -1, balance = -1, noise = -1;
        bool operator==(const ChipRegs&) const = default;
    };
    struct Output {
        int id = 0;
        RegisterSink* sink = nullptr;
        int selected = -1;
        std::array<ChipRegs, kChipChannels> regs{};
        // What PutRegisters() was last given for each voice, packed (0: not since the voice
        // was written otherwise): given the same again, it writes nothing.
        std::array<uint64_t, kChipChannels> put{};
        // The writes of this tick not yet handed to the sink.
        size_t count = 0;
        std::array<RegPair, 256> batch;
    };
    void WriteRegisters(Chan& c);
    // After WriteRegisters(): the ticks from the next on in which nothing but the envelope
    // can change what the chip gets from `c` (no command, slide, drum, sweep or table), so
    // that Update() only steps the envelope and writes when register 4 changes.
    uint32_t SteadyTicks(const Chan& c) const;
    // Whether the sweep moves the period in the tick where the note counts `noteTick`.
    static bool Sweeps(const Chan& c, uint64_t noteTick);
    int ControlOf(const Chan& c) const; // register 4 for the channel: on and its volume
    // In a steady tick (see SteadyTicks()) of a voice that is on: register 4 alone changed.
    void PutControl(Chan& c, int control);
    void PutRegisters(Output& o, const Chan& c, int period, int control, int noise);
    // Loads the wave (the same wave asked for again: loaded, and told of, the first time).
    void LoadWave(Chan& c, int wave) {
        if (wave != c.waveAsked) AskWave(c, wave);
    }
    [[gnu::noinline]] void AskWave(Chan& c, int wave); // LoadWave() of another wave
    void LoadWaveId(Chan& c, int id);
    void PutWave(Output& o, int voice, int id);
    void Rewrite(Output& o, const std::array<int, kChipChannels>& waves);
    // The wave each voice holds (-2: none loaded).
    void HeldWaves(std::array<int, kChipChannels>& waves) const;
    void Select(Output& o, int voice);
    bool ControlOn(const Chan& c) const;
    void Arrive(Chan& c, uint32_t target);
    // The channel's loop found: from `start`, `length` ticks long (it is then settled).
    void FoundLoop(Chan& c, uint64_t start, uint64_t length);
    static uint64_t StateDigest(const Chan& c);
    // Marks `address` as a place where a channel's first run is kept: where a jump or a
    // section's return may lead, and a loop target while loop starts are watched. (Outside the
    // flat memory every first run is kept.)
    void KeepFirstRuns(uint32_t address) {
        const uint32_t i = address - memoryLow_;
        if (i < memoryCount_) memory_[i] |= kFirstRunMark;
    }
    // Records the channel's run of the command at `at` where a run keeps records: its first
    // run where one is kept, and the first run of the command.
    void RecordRun(Chan& c, uint32_t at);
    // The fade-out's step of a tick: its rate added to its level, in 128ths of a level.
    void AdvanceFade() {
        if (fadeRate_ <= 0) return;
        fadeFrac_ += fadeRate_;
        fadeOut_ += fadeFrac_ / 128;
        fadeFrac_ %= 128;
    }
    void EndChannel(Chan& c, std::optional<Warning> kind, const char* why);
    // Gives a warning once per channel and text; the text as std::snprintf() makes it (out
    // of line, so that the paths that may warn keep no text of their own).
    [[gnu::noinline, gnu::cold, gnu::format(printf, 5, 6)]] void
    Warn(const Chan& c, Warning kind, uint32_t address, const char* format, ...);
    std::optional<uint8_t> Read(Chan& c) {
        auto b = Byte(c.pc);
        if (!b) {
            ReadPastData(c);
            return std::nullopt;
        }
        ++c.pc;
        return b;
    }
    void ReadPastData(Chan& c); // Read() at an address without data: the channel ends
    void Reg(Output& o, uint8_t r, uint8_t v) {
        o.batch[o.count++] = {r, v};
        if (o.count == o.batch.size()) Flush(o);
    }
    // Hands the writes held to the sink: at the end of each tick and of each call that writes.
    [[gnu::noinline]] void Flush(Output& o);
    void FlushAll();
    // Starts volume envelope `index` (-1: none) for the channel's note.
    void RestartEnvelope(Chan& c, int index) {
        // Without sinks only whether the envelope has a release matters (to the key's lift),
        // once its number and its rise have been checked.
        if (!Watched() && index >= 0 && static_cast<size_t>(index) < c.envelopeChecked.size() &&
            c.envelopeChecked[static_cast<size_t>(index)] != 0) {
            c.env.hasRelease = envelopeStarts_[static_cast<size_t>(index)].hasRelease;
            return;
        }
        StartEnvelope(c, index);
    }
    [[gnu::noinline]] void StartEnvelope(Chan& c, int index); // RestartEnvelope() in full
    void CheckEnvelopeRises(const Chan& c, int index, uint32_t at);
    void AdvanceEnvelope(Chan& c);
    void StepEnvelope(Chan& c);
    int TableValue(std::optional<uint32_t>& at, uint32_t start, bool loop, int last);
    int VolumeRegister(const Chan& c) const;
    int Period(int number); // NotePeriod, remembered

    const SongView& song_;
    std::vector<Output> outputs_; // the sink's first, then forks
    int nextFork_ = 1;
    // Waves loaded by this tick's commands, written to every output once they have run.
    std::vector<std::pair<int, int>> pendingWaves_; // voice, wave
    LoopStarts* starts_ = nullptr;
    bool mayStart_ = false;                      // this tick may start a loop
    std::array<int, kChipChannels> tickWaves_{}; // the waves held as the tick began...
    bool wavesNoted_ = false; // ...once noted: at the tick's first wave change or fork
    NoteSink* notes_ = nullptr;
    // Watched(), set with the first output and the note sink (forks come only beside a first
    // output): a note's start asks it more than once.
    bool watched_ = false;
    std::vector<Chan> chans_;
    std::vector<ChannelReport> reports_;
    std::vector<DriverWarning> warnings_;
    std::vector<TempoChange> tempoChanges_;
    std::set<uint32_t> tempoCommands_; // the tempo commands recorded in tempoChanges_
    CommandsSeen seen_;
    static constexpr uint64_t kFlatMemoryMax = 1 << 20;
    // The song's bytes from memoryLow_, each with marks above it, so that the look at a
    // command's byte also tells what RecordRun() has to do there (none where the song is
    // spread too far for one block).
    std::unique_ptr<uint16_t[]> memory_;
    uint32_t memoryCount_ = 0;                       // the addresses memory_ holds
    static constexpr uint16_t kNoByte = 0x100;       // no byte at the address
    static constexpr uint16_t kFirstRunMark = 0x200; // a channel's first run is kept here
    static constexpr uint16_t kSeenMark = 0x400;     // seen_ holds the command's first run
    uint32_t memoryLow_ = 0;                         // the song's memory, for the address tables
    std::vector<uint32_t> loopTargets_;              // LoopStarts::LoopTargets() while watched
    std::array<int, 1024> periods_{};                // NotePeriod by note number + 512 (0: not yet)
    // Each volume envelope's first item (past its release) and release, by number.
    struct EnvelopeStart {
        uint32_t at = 0;
        int32_t release = 0;
        bool hasRelease = false;
    };
    std::vector<EnvelopeStart> envelopeStarts_;
    std::array<std::optional<std::vector<DrumStart>>, format::kDrums> drumStarts_;
    std::set<std::string> warned_; // channel and text of every warning given
    bool record_ = true;           // see KeepNoRecord()
    size_t playing_ = 0;           // channels that have not ended
    size_t unsettled_ = 0;         // channels that have neither ended nor found their loop
    uint64_t quiet_ = 0;           // the fewest ticks a playing channel waits (QuietTicks)
    uint64_t tick_ = 0, clock_ = 0;
    int tempo_ = 0, reload_ = 0;
    int transposeAll_ = 0;
    int fadeOut_ = 0, fadeFrac_ = 0, fadeRate_ = 0;
    bool stopped_ = false;
};

} // namespace plinkfold::play
