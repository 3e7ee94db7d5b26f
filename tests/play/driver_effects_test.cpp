// The driver model's per-tick effects, read from the registers it writes: periods under
// detune, sweep, modulation and pitch envelopes, and volumes under envelopes and releases.
#include <gtest/gtest.h>

#include <map>

#include "play/driver_model.h"
#include "play/render.h"
#include "play/song_plan.h"
#include "song_fixture.h"

namespace plinkfold::play {
namespace {

using testing::CompileSong;

// One voice's registers at the start of each tick, from the driver's writes.
struct VoiceTicks {
    // One entry a tick: register 2 gives the low byte and register 3 the bits from 8 up. The three
    // vectors have equal length, so one index reads the same tick in each.
    std::vector<int> period;  // registers 2 and 3
    // The whole register is kept, so a caller masks out the volume and the on bit itself.
    std::vector<int> control; // register 4
    std::vector<int> noise;   // register 7
};

// Runs track 0 for the given number of ticks, logging its writes, then replays the log into one
// voice's registers. Writes to the other voices must be replayed too, because their selects decide
// where later writes go.
VoiceTicks RunVoiceTicks(const SongView& song, int voice, int ticks) {
    struct LogSink : RegisterSink {
        void Write(const RegWrite& w) override { writes.push_back(w); }
        std::vector<RegWrite> writes;
    } sink;
    Driver d(song, 0, &sink);
    std::vector<uint64_t> tickClock;
    for (int t = 0; t < ticks; ++t) {
        // Taken before Tick, so it is the clock at which this tick starts.
        tickClock.push_back(d.Clock());
        d.Tick();
    }
    VoiceTicks out;
    // These stay outside the loop because a register keeps its value until it is written again;
    // one never written reads as 0.
    int select = 0, lo = 0, hi = 0, control = 0, noise = 0;
    size_t w = 0;
    for (uint64_t clock : tickClock) {
        // A write stamped exactly at the tick's start belongs to that tick, and a later one shows
        // in the next. The index w is never set back, so the log is walked once and must be in
        // clock order.
        for (; w < sink.writes.size() && sink.writes[w].clock <= clock; ++w) {
            const RegWrite& r = sink.writes[w];
            if (r.reg == 0) select = r.value;
            // The select is updated before this test, or the voice could never be chosen again
            // after another one.
            if (select != voice) continue;
            if (r.reg == 2) lo = r.value;
            if (r.reg == 3) hi = r.value;
            if (r.reg == 4) control = r.value;
            if (r.reg == 7) noise = r.value;
        }
        // Period 600 arrives as low 88 and high 2: 88 + 2 * 256.
        out.period.push_back(lo | (hi << 8));
        out.control.push_back(control);
        out.noise.push_back(noise);
    }
    return out;
}

const std::string kSquare = ".WAVE 0 sq\n31 31 31 31 31 31 31 31 31 31 31 31 31 31 31 31\n";

// The .ENVELOPE header is left out when there is no envelope text. The body comes after V31 and
// O4, so its own V replaces the default, as V20 does in the first volume case.
std::string Song(const std::string& envelope, const std::string& body) {
    return kSquare + (envelope.empty() ? "" : ".ENVELOPE\n" + envelope) +
           ".TRACK 0 t\n.CHANNEL 1 a\nT120 @0 V31 O4 " + body + "\n";
}

TEST(DriverEffects, PitchEffectsAddToThePeriodTickByTick) {
    const int a4 = NotePeriod(57); // 254
    struct Case {
        const char* name;
        std::string envelope, body;
        // The length of the list also sets how many ticks are run.
        std::vector<int> offsets; // period minus the note's, tick by tick from the note
    };
    // In the correction case ^MC6 in octave 4 shifts by 2, so the values 1 and -2 become 4 and -8.
    const Case cases[] = {
        {"detune", "", "@D-3 a1", {-3, -3, -3, -3}},
        {"sweep for its time", "", "^SC5 ^ST3 a1", {0, 5, 10, 15, 15, 15}},
        {"sweep for ever", "", "^SC-2 ^ST0 a1", {0, -2, -4, -6, -8}},
        {"modulation after its delay, looping",
         ".MOD 0 m\n1 2 3\n",
         "^ME0 ^MD2 a1",
         {0, 0, 1, 2, 3, 1, 2, 3, 1}},
        {"modulation delay 0 is off", ".MOD 0 m\n1 2 3\n", "^ME0 ^MD0 a1", {0, 0, 0, 0}},
        {"correction shifts by correction - octave",
         ".MOD 0 m\n1 -2\n",
         "^ME0 ^MD1 ^MC6 a1",
         {0, 4, -8, 4, -8}},
        {"pitch envelope holds its end",
         ".PITCH 0 p\n-1 -2 -4\n",
         "^PE0 ^PD1 a1",
         {0, -1, -2, -4, -4, -4}},
        {"each note starts its effects again",
         "",
         "^SC1 ^ST0 a16 a16",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        SongView s = CompileSong(Song(c.envelope, c.body));
        VoiceTicks v = RunVoiceTicks(s, 0, static_cast<int>(c.offsets.size()));
        std::vector<int> got;
        for (int p : v.period)
            got.push_back(p - a4);
        EXPECT_EQ(got, c.offsets) << c.name;
    }
}

TEST(DriverEffects, EnvelopesAndReleasesSetTheVolumeTickByTick) {
    struct Case {
        const char* name;
        std::string envelope, body;
        std::vector<int> volumes; // register 4's volume, 0 for off, tick by tick
    };
    // An envelope level counts 1024 to a volume step: L 31744 is 31, and a decay of -2048 takes
    // off 2 a tick. V29 puts each value 2 lower. For @V, 30 + 5 is held at 31, and the next change
    // starts from there: 31 - 20 = 11.
    const Case cases[] = {
        {"no envelope: V, held", "", "V20 c4", {20, 20, 20, 20}},
        {"level, decay for its time, then hold",
         ".ADSR 0 e\nL 31744 D 3,-2048\n",
         "@E0 c4",
         {31, 29, 27, 25, 25, 25}},
        {"V lowers the envelope's volume",
         ".ADSR 0 e\nL 31744 D 3,-2048\n",
         "@E0 V29 c4",
         {29, 27, 25, 23, 23}},
        {"a rising decay stops at the top",
         ".ADSR 0 e\nL 28672 D 0,2048\n",
         "@E0 c4",
         {28, 30, 31, 31}},
        {"an envelope that starts with a decay starts full",
         ".ADSR 0 e\nD 2,-4096\n",
         "@E0 c4",
         {31, 27, 23, 23}},
        {"release after the key: Q4 of 8 ticks holds 4",
         ".ADSR 0 e\nL 31744 R -4096\n",
         "@E0 ^D1 Q4 c8 r8",
         {31, 31, 31, 31, 27, 23, 19, 15, 0}},
        {"no release: silent at the key's release", "", "^D1 Q4 c8 r8", {31, 31, 31, 31, 0, 0}},
        {"a tie holds the key and does not start again",
         ".ADSR 0 e\nL 31744 D 0,-1024\n",
         "@E0 ^D1 c96 & c96",
         {31, 30, 29, 28, 0}},
        {"without the tie the second note starts again",
         ".ADSR 0 e\nL 31744 D 0,-1024\n",
         "@E0 ^D1 c96 c96",
         {31, 30, 31, 30, 0}},
        {"a rest silences at once", "", "^D1 c96 r96 c96", {31, 31, 0, 0, 31, 31, 0}},
        {"a volume slide moves rate/128 steps a tick", "", "^FV-64 c4", {31, 30, 30, 29, 29, 28}},
        {"@V changes the volume within 0 to 31", "", "V30 @V5 c96 @V-20 c96", {31, 31, 11, 11}},
        {"a fade-out lowers every channel", "", "^FO64 c1", {31, 30, 30, 29, 29, 28}},
    };
    for (const Case& c : cases) {
        SongView s = CompileSong(Song(c.envelope, c.body));
        VoiceTicks v = RunVoiceTicks(s, 0, static_cast<int>(c.volumes.size()));
        std::vector<int> got;
        for (int ctl : v.control)
            got.push_back((ctl & 0x80) != 0 ? ctl & 0x1F : 0);
        EXPECT_EQ(got, c.volumes) << c.name;
    }
}

TEST(DriverEffects, AFadeOutStopsTheSongAfter30Steps) {
    SongView s = CompileSong(Song("", "^FO64 c1 c1"));
    SongPlan plan = PlanTrack(s, 0, 2, 60ull * kChipClock);
    EXPECT_TRUE(plan.stopped);
    EXPECT_FALSE(plan.loops);
    EXPECT_EQ(plan.endTick, 60u); // half a step a tick: the 30th step in tick 59
    // Two ticks more than the plan's end, so that index 60 exists.
    VoiceTicks v = RunVoiceTicks(s, 0, 62);
    // After 58 half steps the volume is 31 - 29 = 2, with the voice still on.
    EXPECT_EQ(v.control[58] & 0x9F, 0x80 | 2);
    // The whole register is compared, so the on bit must be clear as well.
    EXPECT_EQ(v.control[60], 0);
}

TEST(DriverEffects, DrumsPlayTheirToneAndNoiseWordsOneATick) {
    SongView s = CompileSong(kSquare + ".PERC 0 kit\nC: T600 T900 N20 T1400\n" +
                             ".TRACK 0 t\n.CHANNEL 6 d\nT120 @M1 V31 c4\n");
    // Channel 6 in the song is voice 5 here, since voices count from 0.
    VoiceTicks v = RunVoiceTicks(s, 5, 6);
    std::vector<std::pair<int, int>> perTick; // period, noise register of voice 5
    for (size_t t = 0; t < v.period.size(); ++t)
        perTick.emplace_back(v.period[t], v.noise[t]);
    // The N20 tick leaves the period at 900, because a noise word sets no tone. The T1400 after it
    // clears the noise register, and the last word then holds.
    const std::vector<std::pair<int, int>> want = {{600, 0},  {900, 0},  {900, 0x80 | 20},
                                                   {1400, 0}, {1400, 0}, {1400, 0}};
    EXPECT_EQ(perTick, want);
}

} // namespace
} // namespace plinkfold::play
