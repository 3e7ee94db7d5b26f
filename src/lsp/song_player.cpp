/*
 * Renders a song's current text through an external player program and either plays the result
 * with aplay or leaves it in a file. Play and Export each make a temporary folder and pass it to
 * RunPlayer, which copies the text there and blocks until the player ends. Play then cuts the WAV
 * to the wanted start and launches aplay without waiting. From then on playing_ and playFolder_
 * belong to that playback, and Stop must clear them before another one takes their place.
 */
#include "lsp/song_player.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "base/files.h"

extern char** environ;

namespace plinkfold::lsp {

namespace fs = std::filesystem;

namespace {

// Runs `argv` in `folder` with its output to `log`; waits unless `wait` is false. Returns the
// exit status (or -1 when it could not start), or the process id when not waiting.
int Spawn(const std::vector<std::string>& argv, const std::string& folder, const std::string& log,
          bool wait, pid_t* started = nullptr) {
    // The pointers lead into argv's own strings, so argv must stay unchanged until the spawn call
    // returns. The closing null marks the end of the list.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input and output are the protocol's: the child gets neither.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // File actions run in the order they were added: the log is opened before the change of
    // folder, so a relative log path would still count from the server's folder. The dup2 sends
    // errors into the same log, which is where RunPlayer finds its message.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return -1;
    // Without waiting, the result is just 0 and the process id goes out through `started`. The
    // caller must then collect the child with waitpid, as Stop does.
    if (!wait) {
        if (started != nullptr) *started = pid;
        return 0;
    }
    int status = 0;
    // A signal may interrupt the wait while the child still runs, so EINTR means try again.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An unreadable file reads as empty, which WavFrom rejects as too short and RunPlayer treats as a
// failure without a message.
std::string ReadAll(const std::string& path) {
    return ReadWholeFile(path).value_or(std::string());
}

// Little-endian, whatever the host's byte order. The caller must make sure that four bytes exist
// from `at` on. The casts through unsigned char keep bytes of 0x80 and above from being
// sign-extended into the higher ones.
uint32_t Le32(const std::string& s, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}
void PutLe32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The WAV file `wav` from `seconds` on: the frames before go, the header is mended.
std::optional<std::string> WavFrom(const std::string& wav, double seconds) {
    if (wav.size() < 12 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 4, "WAVE") != 0)
        return std::nullopt;
    // Both stay 0 until a "fmt " chunk is read, so a data chunk that comes first is refused.
    uint32_t rate = 0, blockAlign = 0;
    size_t at = 12;
    while (at + 8 <= wav.size()) {
        const uint32_t size = Le32(wav, at + 4);
        if (wav.compare(at, 4, "fmt ") == 0 && at + 8 + 16 <= wav.size()) {
            rate = Le32(wav, at + 12);
            blockAlign = static_cast<uint32_t>(static_cast<unsigned char>(wav[at + 20])) |
                         static_cast<uint32_t>(static_cast<unsigned char>(wav[at + 21])) << 8;
        }
        if (wav.compare(at, 4, "data") == 0) {
            if (rate == 0 || blockAlign == 0) return std::nullopt;
            const size_t data = at + 8;
            // The header may claim more data than the file holds, so the length is cut to the
            // bytes present.
            const size_t length = std::min<size_t>(size, wav.size() - data);
            // The product is truncated to whole frames before it becomes bytes, so that the cut
            // never splits a frame. At 44100 Hz with 4-byte frames, 1.5 seconds gives 66150
            // frames, or 264600 bytes. A start past the end is held to the last whole frame
            // boundary, which leaves little or no sound but still a valid offset.
            auto skip = static_cast<size_t>(std::max(0.0, seconds) * rate) * blockAlign;
            skip = std::min(skip, length - length % blockAlign);
            std::string out = wav.substr(0, data) + wav.substr(data + skip, length - skip);
            // Two sizes depend on the cut: that of the data chunk and that of the RIFF chunk,
            // which leaves out its own 8-byte header. Chunks after the data are not copied.
            PutLe32(out, at + 4, static_cast<uint32_t>(length - skip));
            PutLe32(out, 4, static_cast<uint32_t>(out.size() - 8));
            return out;
        }
        // Chunks are padded to an even length and the size field leaves the pad out: a size of 5
        // advances by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::error_code ec;
        if (!dir.empty() && fs::is_regular_file(fs::path(dir) / program, ec) &&
            access((fs::path(dir) / program).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

// A private temporary folder, or "" when none can be made.
std::string MakeFolder() {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "plinkfold-lsp-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` holds the real name afterwards. The caller
    // has to remove the folder.
    if (ec || mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

} // namespace

std::string DefaultPlayer() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path beside = self.parent_path() / "plinkfold-play";
        if (fs::is_regular_file(beside, ec)) return beside.string();
    }
    // A bare name is left to posix_spawnp, which searches PATH for it.
    return "plinkfold-play";
}

// Ends a running aplay and removes its folder, so neither outlives the object.
SongPlayer::~SongPlayer() {
    Stop();
}

bool SongPlayer::HasSoundDevice() {
    std::error_code ec;
    bool device = false;
    for (fs::directory_iterator it("/dev/snd", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Playback devices end in 'p', as in pcmC0D0p; the capture device pcmC0D0c does not count.
        if (name.rfind("pcmC", 0) == 0 && name.back() == 'p') device = true;
    }
    return device && OnPath("aplay");
}

std::string SongPlayer::RunPlayer(const std::string& path, const std::string& text,
                                  const std::vector<std::string>& options,
                                  const std::string& folder) {
    fs::path name = fs::path(path).filename();
    // A file called tune.txt is copied as song.mml, while tune.mml keeps its name.
    if (name.empty() || name.extension() != ".mml") name = "song.mml";
    const fs::path copy = fs::path(folder) / name;
    {
        // The inner scope closes the stream, so the text is written out before the player opens
        // the copy.
        std::ofstream out(copy, std::ios::binary);
        out << text;
        if (!out) return "the song cannot be copied for the player";
    }
    std::vector<std::string> argv = {player_};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(copy.string());
    const std::string log = (fs::path(folder) / "player.log").string();
    // The player reads the copy but runs in the song's own folder, so relative file names resolve
    // as they would beside the original.
    const int status = Spawn(argv, fs::path(path).parent_path().string(), log, true);
    if (status == 0) return {};
    if (status < 0) return "plinkfold-play cannot be started (" + player_ + ")";
    std::string why = ReadAll(log);
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r'))
        why.pop_back();
    return "plinkfold-play failed" + (why.empty() ? std::string() : ": " + why);
}

std::string SongPlayer::Play(const std::string& path, const std::string& text, int track,
                             double fromSeconds) {
    // The earlier playback goes first, because its process id and folder are about to be
    // overwritten.
    Stop();
    if (!HasSoundDevice())
        return "there is no sound device to play into (or no aplay): export a WAV file instead";
    std::string folder = MakeFolder();
    if (folder.empty()) return "no temporary folder for the player";
    const std::string rendered = (fs::path(folder) / "song.wav").string();
    std::string error =
        RunPlayer(path, text, {"--track", std::to_string(track), "-o", rendered}, folder);
    if (error.empty()) {
        auto cut = WavFrom(ReadAll(rendered), fromSeconds);
        if (!cut) {
            error = "the player's WAV file cannot be read";
        } else {
            const std::string from = (fs::path(folder) / "from.wav").string();
            // The temporary stream closes at the end of this statement, before aplay opens the
            // file.
            std::ofstream(from, std::ios::binary) << *cut;
            if (Spawn({"aplay", "-q", from}, folder, (fs::path(folder) / "aplay.log").string(),
                      false, &playing_) != 0)
                error = "aplay cannot be started";
        }
    }
    if (!error.empty()) {
        std::error_code ec;
        fs::remove_all(folder, ec);
        playing_ = -1;
        return error;
    }
    // aplay is still reading from the folder, so it is kept here until Stop removes it.
    playFolder_ = folder;
    return {};
}

// Only clears up the folder and the state; the process must have been waited for already.
void SongPlayer::Reap() {
    std::error_code ec;
    if (!playFolder_.empty()) fs::remove_all(playFolder_, ec);
    playFolder_.clear();
    playing_ = -1;
}

bool SongPlayer::Stop() {
    if (playing_ < 0) return false;
    int status = 0;
    // With WNOHANG, 0 means still running. An aplay that has finished by itself is collected by
    // this same call, and Stop then returns false.
    const bool running = waitpid(playing_, &status, WNOHANG) == 0;
    if (running) {
        kill(playing_, SIGTERM);
        while (waitpid(playing_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    Reap();
    return running;
}

// Leaves any current playback alone, since it uses a folder of its own. The player writes straight
// to `out`, so removing that folder does not touch the result. A relative `out` counts from the
// song's folder, where the player runs.
std::string SongPlayer::Export(const std::string& path, const std::string& text, int track,
                               bool vgm, const std::string& out) {
    std::string folder = MakeFolder();
    if (folder.empty()) return "no temporary folder for the player";
    std::vector<std::string> options = {"--track", std::to_string(track)};
    if (vgm) {
        options.insert(options.end(), {"--vgm", out});
    } else {
        options.insert(options.end(), {"-o", out});
    }
    std::string error = RunPlayer(path, text, options, folder);
    std::error_code ec;
    fs::remove_all(folder, ec);
    return error;
}

} // namespace plinkfold::lsp
