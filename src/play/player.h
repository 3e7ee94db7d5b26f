// The preview player's run: `plinkfold-play [options] FILE...`. Each FILE is a compiled song
// (NAME.asm, with NAME2.asm beside it after a page split) or an MML source, which is compiled
// first, in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/diagnostic.h"
#include "play/song_view.h"

namespace plinkfold::play {

struct PlayOptions {
    std::optional<std::string> wavPath; // -o
    std::optional<std::string> vgmPath; // --vgm
    std::optional<int> track;           // --track (none: every track for --info/--list, 0 to play)
    int loops = 2;
    double seconds = 600;
    uint32_t rate = 44100;
    bool info = false;
    bool list = false;
    std::optional<std::string> prefix;
    std::optional<std::string> rollPath; // --roll
};

class Player {
  public:
    explicit Player(Console& console) : console_(console) {}
    // The arguments after the program name; returns the exit status (0 ok, 1 any error).
    int run(const std::vector<std::string>& args);

  private:
    bool parse(const std::vector<std::string>& args, std::vector<std::string>& files, bool& done);
    bool playFile(const std::string& file, bool onlyFile);
    std::optional<SongView> load(const std::string& file, std::string& error);
    void fail(const std::string& file, const std::string& message);
    void say(Severity severity, const std::string& line);
    void sayText(Severity severity, const std::string& text);
    void usage();

    Console& console_;
    PlayOptions opt_;
};

} // namespace plinkfold::play
