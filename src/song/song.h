// Tracks, sub-tracks and their channels; the channel-0 prologue; the channel tables and the
// track index table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/context.h"

namespace plinkfold {

class MmlCompiler;

struct Channel {
    std::string name;
    int32_t timeBase = 0;
    int32_t octave = 4;
    int32_t wholeTicks = 192;
    int32_t defaultLength = 48;
    int32_t tempo = 0;
    int32_t volume = 8;
    int32_t panLeft = 15;
    int32_t panRight = 15;
};

struct Track {
    std::array<std::optional<Channel>, 7> channels;
    int32_t currentChannel = -1;
    std::string name;
    int32_t number = 0;
    bool channel0Written = false;
    bool isSubTrack = false;
};

// Bit of each sound channel in a track's channel mask.
inline constexpr std::array<int, 7> ChanMasks = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20};

class Song {
  public:
    explicit Song(Context& ctx) : ctx_(ctx) {}
    void setCompiler(MmlCompiler* mml) { mml_ = mml; }

    int AddTrack(const std::optional<std::string>& name, int32_t number);
    int AddSubTrack(const std::optional<std::string>& name, int32_t number);
    int AddChannel(const std::optional<std::string>& name, int32_t number);
    int PrintChannel0();

    int ProcessTrack();
    int ProcessSubTrack();
    int ProcessChannels();
    int ProcessDataLines();
    void endChannel();

    void DumpTables();

    Track* CurrentTrack() { return MMLTracks.empty() ? nullptr : &MMLTracks.back(); }
    Channel* currentChannel();
    int CurrentChannelNo();
    std::string CurrentChannelName();
    std::string CurrentTrackName();

    // The song tempo: the last non-zero channel tempo of the non-sub-tracks, in list order.
    // traceFmt (with one %d) is printed under -v for every channel visited.
    int32_t songTempo(const char* traceFmt) const;

    std::vector<Track> MMLTracks;

  private:
    int addTrackRecord(const std::optional<std::string>& name, int32_t number, bool sub);
    int processTrackSection(bool sub);
    void DumpChannelEntries(const Track& t);

    Context& ctx_;
    MmlCompiler* mml_ = nullptr;
};

} // namespace plinkfold
