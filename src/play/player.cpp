#include "play/player.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "base/files.h"
#include "base/version.h"
#include "compile/file_names.h"
#include "input/file_system.h"
#include "play/render.h"
#include "play/report.h"
#include "play/roll.h"
#include "play/song_source.h"
#include "play/vgm_writer.h"

namespace plinkfold::play {

namespace {

constexpr const char* kUsage = "Usage: plinkfold-play [options] FILE...";

bool endsWith(const std::string& s, const std::string& tail) {
    if (s.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        char a = s[s.size() - tail.size() + i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != tail[i]) return false;
    }
    return true;
}

std::string baseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A whole number within bounds, or nullopt.
std::optional<long> wholeNumber(const std::string& text, long lo, long hi) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return std::nullopt;
    return v;
}

std::optional<double> positiveNumber(const std::string& text, double hi) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !(v > 0) || v > hi) return std::nullopt;
    return v;
}

} // namespace

void Player::say(Severity severity, const std::string& line) {
    console_.report({severity, line + "\n", std::nullopt, {}});
}

void Player::sayText(Severity severity, const std::string& text) {
    console_.report({severity, text, std::nullopt, {}});
}

void Player::usage() {
    say(Severity::Error, kUsage);
    say(Severity::Error, "Try 'plinkfold-play --help' for the options.");
}

void Player::fail(const std::string& file, const std::string& message) {
    size_t from = 0;
    while (from <= message.size()) {
        size_t end = message.find('\n', from);
        if (end == std::string::npos) end = message.size();
        say(Severity::Error, "plinkfold-play: " + file + ": " + message.substr(from, end - from));
        from = end + 1;
    }
}

bool Player::parse(const std::vector<std::string>& args, std::vector<std::string>& files,
                   bool& done) {
    for (size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        std::optional<std::string> inlineValue;
        if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
            inlineValue = a.substr(a.find('=') + 1);
            a = a.substr(0, a.find('='));
        }
        auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) return inlineValue;
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        auto bad = [&](const char* what) {
            say(Severity::Error, std::string("plinkfold-play: ") + a + " needs " + what);
            return false;
        };
        if (a == "--help") {
            say(Severity::Progress, kUsage);
            sayText(
                Severity::Progress,
                "Plays a compiled song (NAME.asm) or an MML source through a model of the sound\n"
                "driver and chip, and writes audio: NAME.wav unless --info, --list or --roll is "
                "given.\n"
                "  -o OUT.wav      the WAV file to write (default: the input name with .wav)\n"
                "  --vgm OUT.vgm   also write the register writes as a VGM file\n"
                "  --roll OUT.svg  write the track's piano roll as an SVG picture\n"
                "  --track N       play entry N of the track index table (default 0)\n"
                "  --loops N       times an endless loop plays before a 2-second fade (default 2)\n"
                "  --seconds S     stop after S seconds at most (default 600)\n"
                "  --rate HZ       sample rate of the WAV file (default 44100)\n"
                "  --info          print each track's channels, lengths, loops and warnings\n"
                "  --list          print each channel's byte code, one command a line\n"
                "  --prefix NAME   the label prefix of a song compiled with -h=NAME\n"
                "  --help          print the options and exit\n"
                "  --version       print the version and exit\n"
                "Exit status: 0 when every file played, 1 on any error.\n");
            done = true;
            return true;
        }
        if (a == "--version") {
            say(Severity::Progress, std::string("plinkfold-play ") + programVersion());
            done = true;
            return true;
        }
        if (a == "-o" || a == "--vgm" || a == "--roll" || a == "--prefix") {
            auto v = value();
            if (!v || v->empty()) return bad("a name");
            (a == "-o"       ? opt_.wavPath
             : a == "--vgm"  ? opt_.vgmPath
             : a == "--roll" ? opt_.rollPath
                             : opt_.prefix) = *v;
        } else if (a == "--track") {
            auto v = value();
            auto n = v ? wholeNumber(*v, 0, 65535) : std::nullopt;
            if (!n) return bad("a track number (0 or more)");
            opt_.track = static_cast<int>(*n);
        } else if (a == "--loops") {
            auto v = value();
            auto n = v ? wholeNumber(*v, 1, 1000) : std::nullopt;
            if (!n) return bad("a count from 1 to 1000");
            opt_.loops = static_cast<int>(*n);
        } else if (a == "--seconds") {
            auto v = value();
            auto n = v ? positiveNumber(*v, 86400) : std::nullopt;
            if (!n) return bad("a number of seconds above 0 (at most 86400)");
            opt_.seconds = *n;
        } else if (a == "--rate") {
            auto v = value();
            auto n = v ? wholeNumber(*v, 8000, 384000) : std::nullopt;
            if (!n) return bad("a sample rate from 8000 to 384000");
            opt_.rate = static_cast<uint32_t>(*n);
        } else if (a == "--info") {
            opt_.info = true;
        } else if (a == "--list") {
            opt_.list = true;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            say(Severity::Error, "plinkfold-play: unknown option " + a);
            usage();
            return false;
        } else {
            files.push_back(args[i]);
        }
    }
    return true;
}

int Player::run(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    bool done = false;
    if (!parse(args, files, done)) return 1;
    if (done) return 0;
    if (files.empty()) {
        usage();
        return 1;
    }
    if (files.size() > 1 && (opt_.wavPath || opt_.vgmPath)) {
        say(Severity::Error,
            "plinkfold-play: -o and --vgm name one output file: give one FILE with them");
        return 1;
    }
    if (files.size() > 1 && opt_.rollPath) {
        say(Severity::Error, "plinkfold-play: --roll names one output file: give one FILE with it");
        return 1;
    }
    bool ok = true;
    for (const std::string& f : files)
        ok = playFile(f, files.size() == 1) && ok;
    return ok ? 0 : 1;
}

std::optional<SongView> Player::load(const std::string& file, std::string& error) {
    if (!isRegularFile(file)) {
        struct stat st {};
        error = ::stat(file.c_str(), &st) != 0 ? "no such file" : "is not a regular file";
        return std::nullopt;
    }
    if (endsWith(file, ".asm")) return SongView::make(loadCompiledSong(file), opt_.prefix, error);

    // An MML source: compiled in memory, so nothing is written beside it.
    Settings settings;
    settings.silent = true;
    settings.showBanner = false;
    DiskFileSystem disk;
    DiagnosticList messages;
    CompiledSource compiled = compileToMemory(file, disk, settings, messages);
    if (!compiled.compiled) {
        console_.report({Severity::Error, messages.text(), std::nullopt, {}});
        error = "the song does not compile (the compiler's messages are above)";
        return std::nullopt;
    }
    if (!compiled.asmName) {
        error = "holds no song data";
        return std::nullopt;
    }
    return SongView::make(imageOf(compiled), opt_.prefix, error);
}

bool Player::playFile(const std::string& file, bool onlyFile) {
    std::string error;
    std::optional<SongView> song = load(file, error);
    if (!song) {
        fail(file, error);
        return false;
    }
    const auto& tracks = song->tracks();
    if (opt_.track && static_cast<size_t>(*opt_.track) >= tracks.size()) {
        fail(file, "has no track " + std::to_string(*opt_.track) + ": its track index table has " +
                       std::to_string(tracks.size()) + " entr" +
                       (tracks.size() == 1 ? "y" : "ies"));
        return false;
    }
    const uint64_t limit = static_cast<uint64_t>(opt_.seconds * kChipClock);
    if (opt_.info || opt_.list) {
        if (!onlyFile || opt_.info) say(Severity::Progress, file);
        for (const TrackEntry& t : tracks) {
            if (opt_.track && t.index != *opt_.track) continue;
            SongPlan plan = planTrack(*song, t.index, opt_.loops, limit);
            if (opt_.info) sayText(Severity::Progress, trackSummary(*song, t, plan));
            if (opt_.list) sayText(Severity::Progress, trackListing(*song, t, plan));
        }
    }
    const bool wantWav = opt_.wavPath.has_value() || !(opt_.info || opt_.list || opt_.rollPath);
    if (!wantWav && !opt_.vgmPath && !opt_.rollPath) return true;

    const int track = opt_.track.value_or(0);
    SongPlan plan = planTrack(*song, track, opt_.loops, limit);
    bool ok = true;
    if (opt_.rollPath) {
        const std::string& out = *opt_.rollPath;
        if (sameFile(out, file)) {
            fail(file, "the output " + out + " would overwrite the input");
            return false;
        }
        // The roll shows each channel once round its loop, whatever --loops says.
        const std::string svg = rollSvg(makeRoll(*song, track, planTrack(*song, track, 1, limit)));
        std::string err;
        if (!writeFileAtomically(out, std::vector<uint8_t>(svg.begin(), svg.end()), err)) {
            fail(file, err);
            ok = false;
        } else {
            say(Severity::Progress, strprintf("wrote %s: track %d", out.c_str(), track));
        }
    }
    if (wantWav) {
        std::string out = opt_.wavPath.value_or(withExtension(file, ".wav"));
        if (sameFile(out, file) || sameFile(out, withExtension(file, "2.asm"))) {
            fail(file, "the output " + out + " would overwrite the input");
            return false;
        }
        const bool terminal = ::isatty(STDOUT_FILENO) == 1;
        const auto started = std::chrono::steady_clock::now();
        bool shown = false;
        double lastShown = 0;
        auto progress = [&](double share) {
            if (!terminal) return;
            double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            // from one second on, ten updates a second at most
            if (elapsed < 1.0 || (shown && elapsed - lastShown < 0.1 && share < 1.0)) return;
            shown = true;
            lastShown = elapsed;
            sayText(Severity::Progress,
                    strprintf("\rrendering %s: %3d%%", out.c_str(), static_cast<int>(share * 100)));
            console_.flush();
        };
        RenderResult r = renderWav(*song, track, plan, limit, opt_.rate, out, progress);
        if (shown) sayText(Severity::Progress, "\r\033[K");
        if (!r.ok) {
            fail(file, r.error);
            ok = false;
        } else {
            say(Severity::Progress,
                strprintf("wrote %s: track %d, %.2f s at %u Hz", out.c_str(), track,
                          static_cast<double>(r.frames) / opt_.rate, opt_.rate));
        }
    }
    if (opt_.vgmPath) {
        const std::string& out = *opt_.vgmPath;
        if (sameFile(out, file)) {
            fail(file, "the output " + out + " would overwrite the input");
            return false;
        }
        WriteLog log = recordWrites(*song, track, plan, limit);
        std::string err;
        if (!writeFileAtomically(out, vgmFile(log, baseName(file)), err)) {
            fail(file, err);
            ok = false;
        } else {
            say(Severity::Progress,
                strprintf("wrote %s: track %d, %.2f s%s", out.c_str(), track,
                          static_cast<double>(log.endClock) / kChipClock,
                          log.loopClock
                              ? strprintf(", looping from %.2f s",
                                          static_cast<double>(*log.loopClock) / kChipClock)
                                    .c_str()
                              : ""));
        }
    }
    return ok;
}

} // namespace plinkfold::play
