// The preview player's run: `plinkfold-play [options] FILE...`. Each FILE is a compiled song
// (NAME.asm, with NAME2.asm beside it after a page split) or an MML source, which is compiled
// first, in memory.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/diagnostic.h"
#include "play/bars.h"
#include "play/roll.h"
#include "play/song_plan.h"
#include "play/song_source.h"
#include "play/song_view.h"

namespace plinkfold::play {

// The largest compiled file the player reads: far above the largest song's (under 200 KB of
// text), so that a stray huge file costs no more than a bounded read.
inline constexpr uint64_t kMaxCompiledFileBytes = 8ull << 20;

struct PlayOptions {
    std::optional<std::string> wavPath; // -o ("-": standard output)
    std::optional<std::string> vgmPath; // --vgm ("-": standard output)
    std::optional<int> track;           // --track (none: every track for --info/--list, 0 to play)
    int loops = 2;
    double seconds = 600;
    uint32_t rate = 44100;
    bool info = false;
    bool list = false;
    bool positions = false; // --positions
    std::optional<std::string> prefix;
    std::optional<std::string> rollPath; // --roll
    WarningSet warnings;                 // -WNAME, -Wno-NAME, -Werror=NAME...: the player's
    bool noWarnings = false;             // warnings and the compiler's; -w
};

class Player {
  public:
    explicit Player(Console& console) : console_(console) {}
    // The arguments after the program name; returns the exit status (0 ok, 1 any error).
    int Run(const std::vector<std::string>& args);

  private:
    struct Loaded {
        std::optional<SongView> song;
        SongFiles files;
    };

    bool Parse(const std::vector<std::string>& args, std::vector<std::string>& files, bool& done);
    bool PlayFile(const std::string& file, bool onlyFile);
    bool PlayFileIn(const std::string& file, bool onlyFile);
    std::optional<Loaded> Load(const std::string& file, std::string& error);
    bool CheckOutputs(const std::string& file, const Loaded& loaded,
                      const std::optional<std::string>& wav);
    const SongPlan& Plan(const SongView& song, int track);
    // The chip clock at which --seconds stops a render.
    uint64_t ClockLimit() const;
    // Reports the track's warnings once; false when one of them is an error (-Werror...).
    bool ReportWarnings(const std::string& file, const Loaded& loaded, int track);
    bool FailOnWarnings(const std::string& file, const SongPlan& plan);
    bool WriteRoll(const std::string& file, const Loaded& loaded, int track);
    // The bars of a track from the song's bar lines, when it has them.
    static std::optional<BarRuler> BarsOf(const Loaded& loaded, int track);
    bool WriteWav(const std::string& file, const SongView& song, int track, const std::string& out);
    bool WriteVgm(const std::string& file, const SongView& song, int track);
    // The VGM file's run, made with its track's plan (PlanVgm) and finished by WriteVgm().
    struct VgmPass;
    void PlanWithVgm(const SongView& song, int track, SongPlan& plan);
    void Fail(const std::string& file, const std::string& message);
    // One line (or, `runsOn`, text the next message goes on from), and text of many lines.
    void Say(Severity severity, std::string line, bool runsOn = false);
    void SayLines(Severity severity, const std::string& text);
    void Usage();

    Console& console_;
    std::vector<Diagnostic>* held_ = nullptr; // messages held while the options are read
    PlayOptions opt_;
    bool messagesToStandardError_ = false; // an output goes to standard output
    // The plans of the file being played, by track, and the tracks whose warnings were told.
    std::map<int, SongPlan> plans_;
    std::optional<Roll> roll_;           // --roll's track, drawn from its plan's run
    std::shared_ptr<VgmPass> vgm_;       // --vgm's track, written on its plan's run
    const SourceMap* sources_ = nullptr; // of the file being played
    std::vector<int> warned_;
};

} // namespace plinkfold::play
