// The server's commands that sound or export a song: each runs plinkfold-play on a copy of
// the editor's text (so unsaved changes are heard), in the song's folder so that its
// includes are found as the compiler finds them. Playing sends the WAV into the sound device
// through aplay, when the machine has one.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace plinkfold::lsp {

class SongPlayer {
  public:
    // `player`: the plinkfold-play program (a path, or a name looked up on PATH).
    explicit SongPlayer(std::string player) : player_(std::move(player)) {}
    SongPlayer(const SongPlayer&) = delete;
    SongPlayer& operator=(const SongPlayer&) = delete;
    ~SongPlayer();

    // Whether there is a sound device to play into and aplay to play with.
    static bool HasSoundDevice();
    // Plays entry `track` of `text` (the file `path`) from `fromSeconds`; "" when it started,
    // else why not.
    std::string Play(const std::string& path, const std::string& text, int track,
                     double fromSeconds);
    // Stops what plays; false when nothing did.
    bool Stop();
    // Writes entry `track` as a WAV (or VGM) file at `out`; "" when written, else why not.
    std::string Export(const std::string& path, const std::string& text, int track, bool vgm,
                       const std::string& out);

  private:
    // Runs plinkfold-play with `options` on a copy of `text`; "" when it succeeded.
    std::string RunPlayer(const std::string& path, const std::string& text,
                          const std::vector<std::string>& options, const std::string& folder);
    void Reap();

    std::string player_;
    pid_t playing_ = -1;
    std::string playFolder_; // the temporary folder of what plays
};

// The default plinkfold-play: beside this program when it is there, else from PATH.
std::string DefaultPlayer();

} // namespace plinkfold::lsp
