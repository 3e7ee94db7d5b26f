/*
 * Takes the player from its arguments to its exit status. Run() parses the options into opt_,
 * settles which stream gets the messages and gives each input to PlayFile(), which loads or
 * compiles the song and then prints or writes what was asked for. Plan() is the hub: it runs a
 * track, caches the result in plans_, and may fill roll_ or vgm_ in the same run for WriteRoll()
 * and WriteVgm() to pick up. These caches belong to one input, so PlayFileIn() clears them first.
 */
#include "play/player.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <new>

#include "base/files.h"
#include "base/numbers.h"
#include "base/version.h"
#include "play/output_file.h"
#include "play/render.h"
#include "play/report.h"
#include "play/roll.h"
#include "play/vgm_writer.h"
#include "play/wav_writer.h"

namespace plinkfold::play {

namespace {

constexpr const char* kUsage = "Usage: plinkfold-play [options] FILE...";

// Ignores case by lowering the letters of `s` alone, so `tail` must be given in lower case:
// "SONG.ASM" ends with ".asm". Just the ASCII letters are folded, whatever the locale.
bool EndsWith(const std::string& s, const std::string& tail) {
    if (s.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        char a = s[s.size() - tail.size() + i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != tail[i]) return false;
    }
    return true;
}

} // namespace

// While held_ is set, the message is queued there instead of printed; Run() relies on this until
// it knows the stream. `runsOn` goes with text that has no line end of its own, as the progress
// display needs.
void Player::Say(Severity severity, std::string line, bool runsOn) {
    Diagnostic d{severity, std::move(line), std::nullopt, {}, runsOn};
    if (held_ != nullptr)
        held_->push_back(std::move(d));
    else
        console_.Report(d);
}

// Only the last line can run on, and only when `text` does not end in a newline: with "a\nb" the
// line b is left open, with "a\nb\n" none is.
void Player::SayLines(Severity severity, const std::string& text) {
    const auto lines = SplitLines(text);
    for (size_t i = 0; i < lines.size(); ++i)
        Say(severity, std::string(lines[i]), i + 1 == lines.size() && text.back() != '\n');
}

void Player::Usage() {
    Say(Severity::Error, kUsage);
    Say(Severity::Error, "Try 'plinkfold-play --help' for the options.");
}

// Splits the message at its newlines so that each line carries the program's and the file's name.
// The loop still runs when `from` equals the size, so an empty message gives one line; the step
// past the last `end` is what stops it.
void Player::Fail(const std::string& file, const std::string& message) {
    size_t from = 0;
    while (from <= message.size()) {
        size_t end = message.find('\n', from);
        if (end == std::string::npos) end = message.size();
        // Built in place: a message may quote a line of any length.
        std::string line;
        // 18 is the fixed text around the two parts: 16 characters of "plinkfold-play: " and 2 of
        // ": ".
        line.reserve(file.size() + (end - from) + 18);
        line += "plinkfold-play: ";
        line += file;
        line += ": ";
        line.append(message, from, end - from);
        Say(Severity::Error, std::move(line));
        from = end + 1;
    }
}

// Reads the arguments from left to right into opt_ and `files`; a value given twice keeps the
// later one. False means that a message was already given. `done` means that the run ends well
// without playing, and arguments after --help or --version are not looked at.
bool Player::Parse(const std::vector<std::string>& args, std::vector<std::string>& files,
                   bool& done) {
    for (size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        std::optional<std::string> inlineValue;
        // Only names with two dashes are split, at the first '=': "--rate=48000" becomes "--rate"
        // with the value "48000". "-Werror=NAME" stays whole for ApplyWarningOption().
        if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
            inlineValue = a.substr(a.find('=') + 1);
            a = a.substr(0, a.find('='));
        }
        // Gives the text after '=' if there was one, else the next argument, moving `i` on so that
        // the loop does not read it again as an option or a file. The next argument is taken
        // whatever it looks like, which lets "-o -" work. Call it once for an option, as a second
        // call would take another argument.
        auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) return inlineValue;
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        auto bad = [&](const char* what) {
            Say(Severity::Error, std::string("plinkfold-play: ") + a + " needs " + what);
            return false;
        };
        if (a == "--help") {
            Say(Severity::Progress, kUsage);
            SayLines(
                Severity::Progress,
                "Plays a compiled song (NAME.asm) or an MML source through a model of the sound\n"
                "driver and chip, and writes audio: NAME.wav unless --info, --list or --roll is "
                "given.\n"
                "  -o OUT.wav      the WAV file to write (default: the input name with .wav);\n"
                "                  - writes it to standard output, the messages to standard error\n"
                "  --vgm OUT.vgm   also write the register writes as a VGM file (- as for -o)\n"
                "  --roll OUT.svg  write the track's piano roll as an SVG picture\n"
                "  --track N       play entry N of the track index table (default 0)\n"
                "  --loops N       times an endless loop plays before a 2-second fade (default 2)\n"
                "  --seconds S     stop after S seconds at most (default 600)\n"
                "  --rate HZ       sample rate of the WAV file (default 44100)\n"
                "  --info          print each track's channels, lengths, loops and warnings\n"
                "  --list          print each channel's byte code, one command a line\n"
                "  --prefix NAME   the label prefix of a song compiled with -h=NAME\n"
                "  --positions     start each message about the song with FILE:LINE:COL:\n"
                "  -WNAME          turn the warning NAME on (the player's and, for an MML\n"
                "                  source, the compiler's; all are on by default)\n"
                "  -Wno-NAME       turn the warning NAME off\n"
                "  -Wall           turn every warning on\n"
                "  -w              turn every warning off\n"
                "  -Werror         fail a file on any warning\n"
                "  -Werror=NAME    fail a file on the warning NAME (and turn it on)\n"
                "  -Wno-error=NAME leave the warning NAME a warning under -Werror\n"
                "  --help          print the options and exit\n"
                "  --version       print the version and exit\n"
                "Exit status: 0 when every file played, 1 on any error.\n"
                "The warnings:\n" +
                    WarningHelp());
            done = true;
            return true;
        }
        if (a == "--version") {
            Say(Severity::Progress, std::string("plinkfold-play ") + ProgramVersion());
            done = true;
            return true;
        }
        if (a == "-o" || a == "--vgm" || a == "--roll" || a == "--prefix") {
            auto v = value();
            // An empty value, as in "--vgm=", is refused like a missing one. The conditional below
            // yields the member itself to assign to, so the four members must share one type.
            if (!v || v->empty()) return bad("a name");
            (a == "-o"       ? opt_.wavPath
             : a == "--vgm"  ? opt_.vgmPath
             : a == "--roll" ? opt_.rollPath
                             : opt_.prefix) = *v;
        } else if (a == "--track") {
            auto v = value();
            // A missing value and one out of range both end as nullopt, so one message serves for
            // both. Whether the song has such a track is known only after loading, and
            // PlayFileIn() checks it.
            auto n = v ? WholeNumberIn(*v, 0, 65535) : std::nullopt;
            if (!n) return bad("a track number (0 or more)");
            opt_.track = static_cast<int>(*n);
        } else if (a == "--loops") {
            auto v = value();
            auto n = v ? WholeNumberIn(*v, 1, 1000) : std::nullopt;
            if (!n) return bad("a count from 1 to 1000");
            opt_.loops = static_cast<int>(*n);
        } else if (a == "--seconds") {
            auto v = value();
            auto n = v ? PositiveNumberUpTo(*v, 86400) : std::nullopt;
            if (!n) return bad("a number of seconds above 0 (at most 86400)");
            opt_.seconds = *n;
        } else if (a == "--rate") {
            auto v = value();
            auto n = v ? WholeNumberIn(*v, 8000, 384000) : std::nullopt;
            if (!n) return bad("a sample rate from 8000 to 384000");
            opt_.rate = static_cast<uint32_t>(*n);
        } else if (a == "--info") {
            opt_.info = true;
        } else if (a == "--list") {
            opt_.list = true;
        } else if (a == "--positions") {
            opt_.positions = true;
        } else if (const WarningOption w = ApplyWarningOption(a, opt_.warnings, opt_.noWarnings);
                   w != WarningOption::NotOne) {
            // A known name has been dealt with by ApplyWarningOption() itself, so only an unknown
            // one is left to handle. This branch must stand before the general test for a leading
            // '-', which would refuse the -W options.
            if (w == WarningOption::UnknownName) {
                Say(Severity::Error, "plinkfold-play: unknown warning " + a +
                                         ": the warnings are " + WarningNameList());
                return false;
            }
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            Say(Severity::Error, "plinkfold-play: unknown option " + a);
            Usage();
            return false;
        } else {
            // A lone "-" and an empty argument also land here as file names. args[i] is still the
            // current argument, since value() was not called on this path.
            files.push_back(args[i]);
        }
    }
    return true;
}

// The order is fixed: parse, choose the stream, then release the held messages. With "-o - --rate
// 1" the complaint about the rate arises during parsing, yet must go to standard error, because
// standard output is meant for the audio.
int Player::Run(const std::vector<std::string>& args) {
    // What parsing says is held until it is known where messages go.
    std::vector<Diagnostic> held;
    std::vector<std::string> files;
    bool done = false;
    // held_ points at a local, so it must be null again before this function returns; from then on
    // Say() goes straight to the console.
    held_ = &held;
    const bool parsed = Parse(args, files, done);
    held_ = nullptr;
    if (opt_.wavPath == kStandardOutput || opt_.vgmPath == kStandardOutput ||
        opt_.rollPath == kStandardOutput) {
        messagesToStandardError_ = true;
        console_.SetStream(stderr);
    }
    console_.SetPositions(opt_.positions);
    for (const Diagnostic& d : held)
        console_.Report(d);
    if (!parsed) return 1;
    if (done) return 0;
    if (files.empty()) {
        Usage();
        return 1;
    }
    if (files.size() > 1 && (opt_.wavPath || opt_.vgmPath || opt_.rollPath)) {
        Say(Severity::Error,
            "plinkfold-play: -o, --vgm and --roll name one output file: give one FILE with them");
        return 1;
    }
    // messagesToStandardError_ is set only when one of the outputs is "-", so here it stands for
    // "an output goes to standard output".
    if (messagesToStandardError_ && ::isatty(STDOUT_FILENO) == 1) {
        Say(Severity::Error, "plinkfold-play: standard output is a terminal: send it through a "
                             "pipe (-o - | aplay) or name a file");
        return 1;
    }
    bool ok = true;
    // PlayFile() stands before "&& ok", so a file that failed does not keep the ones after it from
    // being played.
    for (const std::string& f : files)
        ok = PlayFile(f, files.size() == 1) && ok;
    console_.Flush();
    return ok ? 0 : 1;
}

namespace {

// The system's reason why a file cannot be opened for reading; nullopt when it can.
std::optional<std::string> CannotOpen(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ReasonText(errno);
    ::close(fd);
    return std::nullopt;
}

// Why a file cannot be read as a song, in the system's words; nullopt when it can.
std::optional<std::string> Unreadable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "cannot open: " + ReasonText(errno);
    // Tested before the file is opened, because opening a FIFO for reading would wait for a
    // writer. stat() follows links, so a link to a regular file passes.
    if (!S_ISREG(st.st_mode)) return std::string("is not a regular file");
    if (auto why = CannotOpen(path)) return "cannot open: " + *why;
    return std::nullopt;
}

} // namespace

// On failure fills `error` and returns nullopt, leaving the final message to the caller's Fail();
// warnings and the compiler's own messages are reported here. A name ending in .asm is read as a
// compiled song, and any other is compiled as MML.
std::optional<Player::Loaded> Player::Load(const std::string& file, std::string& error) {
    if (auto why = Unreadable(file)) {
        error = *why;
        return std::nullopt;
    }
    Loaded loaded;
    if (EndsWith(file, ".asm")) {
        const std::string second = format::SecondFileName(file);
        // A compiled song's files are small (its data fits in 16 KB): a file far larger is
        // refused before it is read.
        for (const std::string& part : {file, second}) {
            struct stat st {};
            // A part that is missing or is not a regular file is passed over, not refused: a song
            // need not have a second file, and the input itself has already been through
            // Unreadable().
            if (::stat(part.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
                static_cast<uint64_t>(st.st_size) <= kMaxCompiledFileBytes)
                continue;
            error = Strprintf("%s is %.1f MB, more than a compiled song can be (at most %llu MB a "
                              "file)",
                              part.c_str(), static_cast<double>(st.st_size) / 1e6,
                              static_cast<unsigned long long>(kMaxCompiledFileBytes >> 20));
            return std::nullopt;
        }
        loaded.files = ReadCompiledSong(file);
        std::optional<std::string> why;
        // The second file is tested only when the song was really read from more than one file;
        // otherwise its state does not matter.
        if (loaded.files.filesRead.size() > 1 && (why = CannotOpen(second))) {
            error = "cannot open its second file " + second + ": " + *why;
            return std::nullopt;
        }
        if (loaded.files.ignoredSecond)
            Say(Severity::Warning,
                "plinkfold-play: " + file + ": warning: " + *loaded.files.ignoredSecond +
                    " ignored: " + file + " holds the whole song (a file of an earlier compile?)");
    } else {
        // An MML source: compiled in memory, so nothing is written beside it. The compiler's
        // messages come first, as they arose; its progress lines (which -s leaves for some
        // sections) are not about the song.
        Settings settings;
        // The compiler gets the player's own warning choices, so one -Wno-NAME serves for both.
        settings.warnings = opt_.warnings;
        settings.noWarnings = opt_.noWarnings;
        DiskFileSystem disk;
        PreviewSong preview = CompileForPreview(file, disk, settings, opt_.prefix);
        for (const Diagnostic& d : preview.compiled.diagnostics.items)
            if (d.severity != Severity::Progress && d.severity != Severity::Trace)
                console_.Report(d);
        switch (preview.outcome) {
        case PreviewSong::Outcome::Failed:
        case PreviewSong::Outcome::Stopped:
            error = "the song does not compile (the compiler's messages are above)";
            return std::nullopt;
        case PreviewSong::Outcome::NoData:
            error = "holds no song data";
            return std::nullopt;
        case PreviewSong::Outcome::Unreadable:
            error = std::move(preview.error);
            return std::nullopt;
        case PreviewSong::Outcome::Ready:
            break;
        }
        // The preview already holds a finished SongView, so this path returns by itself and skips
        // the Make() call below, which is for compiled files. filesRead must be carried over, as
        // CheckOutputs() uses it to protect what the song was read from.
        loaded.song = std::move(preview.song);
        loaded.files.sources = std::move(preview.sources);
        loaded.files.filesRead = std::move(preview.compiled.filesRead);
        loaded.files.bars = std::move(preview.compiled.bars);
        return loaded;
    }
    loaded.song = SongView::Make(std::move(loaded.files.image), opt_.prefix, error);
    if (!loaded.song) return std::nullopt;
    return loaded;
}

// Must run before any output is opened. `wav` is passed in because it may be the default name,
// which opt_.wavPath does not hold.
bool Player::CheckOutputs(const std::string& file, const Loaded& loaded,
                          const std::optional<std::string>& wav) {
    // No two outputs in one place.
    const std::pair<const std::optional<std::string>*, const char*> outputs[] = {
        {&wav, "-o"}, {&opt_.vgmPath, "--vgm"}, {&opt_.rollPath, "--roll"}};
    // Compares each pair once: -o with --vgm, -o with --roll, then --vgm with --roll. A pair with
    // an output that was not asked for is skipped.
    for (size_t i = 0; i < std::size(outputs); ++i) {
        for (size_t j = i + 1; j < std::size(outputs); ++j) {
            const auto& a = *outputs[i].first;
            const auto& b = *outputs[j].first;
            if (!a || !b || !SameOutput(*a, *b)) continue;
            Fail(file, *a == kStandardOutput
                           ? Strprintf("%s - and %s - both name standard output", outputs[i].second,
                                       outputs[j].second)
                           : Strprintf("%s and %s would both write %s", outputs[i].second,
                                       outputs[j].second, a->c_str()));
            return false;
        }
    }
    for (const std::optional<std::string>& out : {wav, opt_.vgmPath, opt_.rollPath}) {
        if (!out || *out == kStandardOutput) continue;
        // Tests every file the song was read from, not just the one named on the command line, so
        // that a song's second file is not overwritten either. The message tells the two cases
        // apart.
        for (const std::string& read : loaded.files.filesRead) {
            if (!SameFile(*out, read)) continue;
            Fail(file, SameFile(read, file) ? "the output " + *out + " would overwrite the input"
                                            : "the output " + *out + " would overwrite " + read +
                                                  ", which the song is read from");
            return false;
        }
    }
    return true;
}

// The --seconds limit in chip clocks, with any fraction of a clock cut off. Planning and rendering
// are given this same value, so they agree on where the song is stopped.
uint64_t Player::ClockLimit() const {
    return static_cast<uint64_t>(opt_.seconds * kChipClock);
}

// Returns the cached plan, or runs the track and caches it. For the track that is to be written,
// the run can also leave the roll in roll_ or the VGM pass in vgm_; with both asked for, the roll
// goes first and WriteVgm() makes a run of its own. Other tracks, met by --info or --list, get a
// plain plan. A plan that is already cached does not fill roll_ or vgm_ again.
const SongPlan& Player::Plan(const SongView& song, int track) {
    auto it = plans_.find(track);
    if (it == plans_.end()) {
        SongPlan plan;
        if (opt_.vgmPath && !opt_.rollPath && track == opt_.track.value_or(0)) {
            PlanWithVgm(song, track, plan);
        } else if (opt_.rollPath && track == opt_.track.value_or(0)) {
            // The roll is drawn from the plan's own run.
            PlannedRoll planned = PlanWithRoll(song, track, opt_.loops, ClockLimit(), sources_);
            roll_ = std::move(planned.roll);
            plan = std::move(planned.plan);
        } else {
            plan = PlanTrack(song, track, opt_.loops, ClockLimit());
        }
        // Warnings that are turned off are dropped before the plan is cached, so ReportWarnings()
        // and FailOnWarnings() need no test of their own for them.
        std::erase_if(plan.warnings,
                      [&](const DriverWarning& w) { return !opt_.warnings.Has(w.kind); });
        it = plans_.emplace(track, std::move(plan)).first;
    }
    return it->second;
}

// True means that the file fails. The first warning that counts as an error gives the one message,
// which names it unless all warnings are errors; the texts of the warnings are left to the
// callers.
bool Player::FailOnWarnings(const std::string& file, const SongPlan& plan) {
    for (const DriverWarning& w : plan.warnings) {
        if (!opt_.warnings.IsError(w.kind)) continue;
        Fail(file, opt_.warnings.AllErrors()
                       ? std::string("warnings are errors (-Werror)")
                       : "warnings are errors (-Werror=" + std::string(WarningName(w.kind)) + ")");
        return true;
    }
    return false;
}

// False when a warning counts as an error. A track already in warned_ gives true at once without
// repeating anything: had its warnings been errors, PlayFileIn() would have stopped at the first
// report.
bool Player::ReportWarnings(const std::string& file, const Loaded& loaded, int track) {
    if (std::find(warned_.begin(), warned_.end(), track) != warned_.end()) return true;
    warned_.push_back(track);
    const SongPlan& plan = Plan(*loaded.song, track);
    for (const DriverWarning& w : plan.warnings)
        console_.Report({Severity::Warning,
                         Strprintf("plinkfold-play: %s: warning: track %d, channel %d at $%04X: "
                                   "%s",
                                   file.c_str(), track, w.channel, w.address, w.text.c_str()),
                         loaded.files.sources.At(w.address),
                         {}});
    return !FailOnWarnings(file, plan);
}

bool Player::PlayFile(const std::string& file, bool onlyFile) {
    // Memory running out is this file's failure, told as such: never an abort.
    try {
        return PlayFileIn(file, onlyFile);
    } catch (const std::bad_alloc&) {
        // PlayFileIn() has been left, so its loaded song is gone already. Dropping the caches as
        // well frees their memory before Fail() has to build its message, and an open VGM output
        // goes with vgm_, uncommitted.
        plans_.clear();
        roll_.reset();
        vgm_.reset();
        Fail(file, "out of memory: play fewer --seconds, or give the player more memory");
        return false;
    }
}

// Works in a fixed order: load, check the track number and the outputs, plan, print, then write. A
// refusal in an earlier step ends the file before any output is committed.
bool Player::PlayFileIn(const std::string& file, bool onlyFile) {
    plans_.clear();
    roll_.reset();
    vgm_.reset();
    warned_.clear();
    std::string error;
    std::optional<Loaded> loaded = Load(file, error);
    if (!loaded) {
        Fail(file, error);
        return false;
    }
    // Plan() hands this pointer to the roll's run, so it must be set before the first plan. It
    // points into `loaded` and holds only as long as that lives.
    sources_ = &loaded->files.sources;
    const SongView& song = *loaded->song;
    const auto& tracks = song.Tracks();
    if (opt_.track && static_cast<size_t>(*opt_.track) >= tracks.size()) {
        Fail(file, "has no track " + std::to_string(*opt_.track) + ": its track index table has " +
                       std::to_string(tracks.size()) + " entr" +
                       (tracks.size() == 1 ? "y" : "ies"));
        return false;
    }
    // The WAV file is the default product: "--vgm x.vgm" alone still writes one, "--info" alone
    // does not, and "--info -o x.wav" does both.
    const bool wantWav = opt_.wavPath.has_value() || !(opt_.info || opt_.list || opt_.rollPath);
    std::optional<std::string> wav;
    if (wantWav) wav = opt_.wavPath.value_or(WithExtension(file, ".wav"));
    // Must come before the first Plan(), which may already open the VGM output.
    if (!CheckOutputs(file, *loaded, wav)) return false;

    const int track = opt_.track.value_or(0);
    if (wav) {
        // Refused before anything is written: a render longer than a WAV file can hold.
        const uint64_t end = RenderEndClock(Plan(song, track), ClockLimit());
        const uint64_t frames = FramesUntil(end, opt_.rate);
        // A frame takes 4 bytes. Ten minutes at 44100 Hz are 26460000 frames, about 0.11 GB; a
        // song that runs for a full day at 384000 Hz would need 132.7 GB and is refused.
        if (frames > kWavMaxFrames) {
            Fail(file, Strprintf("the WAV file would hold %.1f s at %u Hz, %.1f GB: more than the "
                                 "4 GB a WAV file can hold (play fewer --seconds or --loops, or "
                                 "at a lower --rate)",
                                 static_cast<double>(end) / kChipClock, opt_.rate,
                                 static_cast<double>(frames) * 4 / 1e9));
            return false;
        }
    }
    if (opt_.info || opt_.list) {
        // The file's name heads the text except for --list without --info on a single file, where
        // the listing stands alone.
        if (!onlyFile || opt_.info) Say(Severity::Progress, file);
        for (const TrackEntry& t : tracks) {
            if (opt_.track && t.index != *opt_.track) continue;
            const SongPlan& p = Plan(song, t.index);
            bool warningsPass = true;
            if (opt_.info) {
                const auto bars = BarsOf(*loaded, t.index);
                SayLines(Severity::Progress, TrackSummary(song, t, p, bars ? &*bars : nullptr));
                warned_.push_back(t.index); // the summary lists its warnings
                warningsPass = !FailOnWarnings(file, p);
            } else {
                warningsPass = ReportWarnings(file, *loaded, t.index);
            }
            // Ends the file before this track's listing and before any WAV, VGM or roll is put in
            // place.
            if (!warningsPass) return false;
            if (opt_.list) SayLines(Severity::Progress, TrackListing(song, t, p));
        }
    }
    if (!wav && !opt_.vgmPath && !opt_.rollPath) return true;
    if (!ReportWarnings(file, *loaded, track)) return false;
    bool ok = true;
    // Each writer is called even when the one before it failed, so one bad output does not cost
    // the others.
    if (opt_.rollPath) ok = WriteRoll(file, *loaded, track);
    if (wav) ok = WriteWav(file, song, track, *wav) && ok;
    if (opt_.vgmPath) ok = WriteVgm(file, song, track) && ok;
    return ok;
}

// Nullopt when `bars` has no entry for the track; the summary and the roll then go without bars.
std::optional<BarRuler> Player::BarsOf(const Loaded& loaded, int track) {
    const auto& bars = loaded.files.bars;
    if (track < 0 || static_cast<size_t>(track) >= bars.size()) return std::nullopt;
    return BarRuler::Of(bars[static_cast<size_t>(track)]);
}

// `track` must be the one Plan() draws the roll for, --track or else 0, as nothing else fills
// roll_. Call it once for a file: roll_ is dropped at the end, and the cached plan does not bring
// it back.
bool Player::WriteRoll(const std::string& file, const Loaded& loaded, int track) {
    const std::string& out = *opt_.rollPath;
    const std::string name = OutputDescription(out);
    // The roll shows each channel once round its loop, whatever --loops says.
    Plan(*loaded.song, track);
    // The Plan() call above is made for its effect: it fills roll_ if no earlier step has planned
    // the track. Bar starts are then taken only up to the roll's last tick.
    if (auto bars = BarsOf(loaded, track)) roll_->bars = bars->StartsUpTo(roll_->endTick);
    if (roll_->cutTick && opt_.warnings.Has(Warning::RollCut)) {
        console_.Report(
            {Severity::Warning,
             Strprintf("plinkfold-play: %s: warning: track %d: the roll shows the song up to tick "
                       "%llu (%.2f s): it holds at most %zu notes",
                       file.c_str(), track, static_cast<unsigned long long>(*roll_->cutTick),
                       static_cast<double>(Plan(*loaded.song, track).ClockAt(*roll_->cutTick)) /
                           kChipClock,
                       kMaxRollNotes),
             std::nullopt,
             {}});
        // This warning is raised here and not read from plan.warnings, so its -Werror test is made
        // here too, before the output is opened.
        if (opt_.warnings.IsError(Warning::RollCut)) {
            Fail(file, opt_.warnings.AllErrors() ? std::string("warnings are errors (-Werror)")
                                                 : std::string("warnings are errors "
                                                               "(-Werror=roll-cut)"));
            return false;
        }
    }
    OutputFile output;
    // RollSvg() hands the picture over in blocks, and each Write() tells it whether the block went
    // out. An output that did not open skips the drawing, and both failures leave their reason in
    // output.Error().
    const bool drawn = output.Open(out) && RollSvg(*roll_, [&output](std::string_view block) {
                           return output.Write(block.data(), block.size());
                       });
    // Frees the roll's memory before the WAV and VGM runs that may follow.
    roll_.reset();
    if (!drawn || !output.Commit()) {
        Fail(file, output.Error());
        return false;
    }
    Say(Severity::Progress, Strprintf("wrote %s: track %d", name.c_str(), track));
    return true;
}

bool Player::WriteWav(const std::string& file, const SongView& song, int track,
                      const std::string& out) {
    // Tests the stream the messages go to, which is standard error once an output takes standard
    // output; progress text sent to a file or a pipe would only be clutter.
    const bool terminal = ::isatty(messagesToStandardError_ ? STDERR_FILENO : STDOUT_FILENO) == 1;
    const std::string name = OutputDescription(out);
    const auto started = std::chrono::steady_clock::now();
    bool shown = false;
    double lastShown = 0;
    auto progress = [&](double share) {
        if (!terminal) return;
        double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // from one second on, ten updates a second at most
        if (elapsed < 1.0 || (shown && elapsed - lastShown < 0.1 && share < 1.0)) return;
        // After an update at 1.20 s, a call at 1.25 s is dropped and one at 1.35 s is shown. A
        // share of 1.0 skips this spacing so that the last figure is not lost, but a render
        // finished within the first second shows nothing at all.
        shown = true;
        lastShown = elapsed;
        // The carriage return writes over the previous figure on the same line, and the cast
        // rounds down, so a share of 0.999 shows as 99%. The text ends without a newline, hence
        // the explicit flush.
        Say(Severity::Progress,
            Strprintf("\rrendering %s: %3d%%", name.c_str(), static_cast<int>(share * 100)), true);
        console_.Flush();
    };
    RenderResult r =
        RenderWav(song, track, Plan(song, track), ClockLimit(), opt_.rate, out, progress);
    // Goes back to the start of the line and erases it, so that the message that follows, good or
    // bad, does not stand among leftover progress text.
    if (shown) Say(Severity::Progress, "\r\033[K", true);
    if (!r.ok) {
        Fail(file, r.error);
        return false;
    }
    // The length comes from the frames rendered, not from the plan: 441000 frames at 44100 Hz
    // print as 10.00 s.
    Say(Severity::Progress, Strprintf("wrote %s: track %d, %.2f s at %u Hz", name.c_str(), track,
                                      static_cast<double>(r.frames) / opt_.rate, opt_.rate));
    return true;
}

namespace {

// A streamed VGM file's bytes into an output that can be written over.
class OutputTarget : public VgmWriter::Target {
  public:
    // Keeps only a reference, so the output must outlive the target. Splice() also needs an output
    // for which CanRewrite() is true.
    explicit OutputTarget(OutputFile& out) : out_(out) {}
    bool Write(const uint8_t* bytes, size_t size) override { return out_.Write(bytes, size); }
    bool Splice(uint64_t offset, uint64_t replaced, const uint8_t* bytes, size_t size) override {
        return out_.Splice(offset, replaced, bytes, size);
    }

  private:
    OutputFile& out_;
};

} // namespace

// One VGM output together with the run that fills it, kept in vgm_ from planning until WriteVgm().
// The order of the members matters: `target` refers to `output` and the writer may refer to
// `target`, so they are built in that order and destroyed in reverse. `oneRun` tells whether the
// planning run can serve as the file's run.
struct Player::VgmPass {
    int track = 0;
    OutputFile output;
    OutputTarget target{output};
    std::optional<VgmWriter> vgm;
    VgmRun run;
    bool oneRun = false;
    bool opened = false;

    // Streamed into a file, whose header is put in place at the end; kept in memory for a
    // pipe or a device, which take the file from its first byte (and are opened only when
    // it is written, as nothing may reach them before).
    bool Open(const std::string& out, bool now) {
        // A pipe or a device is left alone and still counts as success, with `opened` false, which
        // is how WriteVgm() knows that it has to open the output itself.
        if (now && !IsPipeOrDevice(out)) {
            opened = output.Open(out);
            if (!opened) return false;
        }
        if (opened && output.CanRewrite())
            vgm.emplace(target);
        else
            vgm.emplace();
        return true;
    }

    static bool IsPipeOrDevice(const std::string& out) {
        // stat() follows links, so a link to /dev/null counts as a device. A name where nothing
        // stands yet fails stat() and counts as a file.
        struct stat st {};
        return out == kStandardOutput ||
               (::stat(out.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)));
    }
};

// Lets the planning run produce the VGM data as well, which can spare WriteVgm() a second run of
// the track. The pass is kept in vgm_ even when `oneRun` comes back false; WriteVgm() makes that
// decision.
void Player::PlanWithVgm(const SongView& song, int track, SongPlan& plan) {
    auto pass = std::make_shared<VgmPass>();
    pass->track = track;
    // An output that cannot be opened is told of where the file is written, as usual.
    if (!pass->Open(*opt_.vgmPath, true)) {
        // vgm_ stays empty here, so WriteVgm() tries the output again and gives the error there,
        // while the plan itself is still usable.
        plan = PlanTrack(song, track, opt_.loops, ClockLimit());
        return;
    }
    plan = PlanVgm(song, track, opt_.loops, ClockLimit(), *pass->vgm, pass->run, pass->oneRun);
    vgm_ = std::move(pass);
}

bool Player::WriteVgm(const std::string& file, const SongView& song, int track) {
    const std::string& out = *opt_.vgmPath;
    const std::string name = OutputDescription(out);
    // Takes the pass out of vgm_, so it is used at most once. One for another track, or whose run
    // cannot serve, is replaced below, and its uncommitted temporary file is removed with it.
    std::shared_ptr<VgmPass> pass = std::move(vgm_);
    if (!pass || pass->track != track || !pass->oneRun) {
        // The file from a run of its own.
        pass = std::make_shared<VgmPass>();
        pass->track = track;
        if (!pass->Open(out, true)) {
            Fail(file, pass->output.Error());
            return false;
        }
        pass->run = RenderVgm(song, track, Plan(song, track), ClockLimit(), *pass->vgm);
    }
    OutputFile& output = pass->output;
    // A pipe or a device is opened only now, when the run is over and the data is complete in
    // memory.
    if (!pass->opened && !output.Open(out)) {
        Fail(file, output.Error());
        return false;
    }
    VgmWriter& vgm = *pass->vgm;
    const VgmRun& run = pass->run;
    const std::vector<uint8_t> bytes = vgm.Finish(run.endClock, BaseName(file));
    // Asked after Finish() and before the final write, so a pipe or a device gets nothing of a
    // file that is too large.
    if (vgm.TooLarge()) {
        Fail(file, "the VGM file would pass 4 GB, more than a VGM file can hold");
        return false;
    }
    // For a streamed file `bytes` goes over its start, at offset 0, as the rest is already
    // written; otherwise `bytes` is the whole file and is written in one go.
    const bool written = vgm.Ok() && (pass->opened && output.CanRewrite()
                                          ? output.WriteAt(0, bytes.data(), bytes.size())
                                          : output.Write(bytes.data(), bytes.size()));
    if (!written || !output.Commit()) {
        Fail(file, output.Error());
        return false;
    }
    // The string made by the inner Strprintf() lives until this whole statement ends, so its
    // c_str() is still valid when the outer call reads it. Moving it into a shorter-lived variable
    // would break that.
    Say(Severity::Progress,
        Strprintf("wrote %s: track %d, %.2f s%s", name.c_str(), track,
                  static_cast<double>(run.endClock) / kChipClock,
                  run.loopClock ? Strprintf(", looping from %.2f s",
                                            static_cast<double>(*run.loopClock) / kChipClock)
                                      .c_str()
                                : ""));
    return true;
}

} // namespace plinkfold::play
