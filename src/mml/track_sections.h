// The .TRACK and .SUBTRACK sections with their .CHANNEL sections: the track and channel
// records, the default channel-0 prologue, and the loop over a channel's data lines, which
// hands each MML line to the MML compiler.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/diagnostic.h"
#include "input/source_reader.h"
#include "mml/mml.h"
#include "output/writer.h"
#include "song/counters.h"
#include "song/song.h"

namespace plinkfold {

class TrackSections {
  public:
    TrackSections(SourceReader& in, OutputWriter& out, Song& song, MmlCompiler& mml,
                  Reporter& report, Counters& counters)
        : in_(in), out_(out), song_(song), mml_(mml), report_(report), counters_(counters) {}

    int ProcessTrack();
    int ProcessSubTrack();
    int ProcessChannels();
    int ProcessDataLines();
    void EndChannel();

    int AddTrack(const std::optional<std::string>& name, int32_t number);
    int AddSubTrack(const std::optional<std::string>& name, int32_t number);
    int AddChannel(const std::optional<std::string>& name, int32_t number);
    int PrintChannel0();

  private:
    int AddTrackRecord(const std::optional<std::string>& name, int32_t number, bool sub);
    int ProcessTrackSection(bool sub);

    SourceReader& in_;
    OutputWriter& out_;
    Song& song_;
    MmlCompiler& mml_;
    Reporter& report_;
    Counters& counters_;
};

} // namespace plinkfold
