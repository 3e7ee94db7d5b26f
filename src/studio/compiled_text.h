// The editor's text compiled in memory, as the studio shows and plays it: the compiler's
// messages, the song when it has song data, and for each track asked for its plan (once
// round every loop) and its piano roll. Includes are read from disk as the compiler reads
// them; the text itself stands in for the file on disk.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/diagnostic.h"
#include "play/bars.h"
#include "play/roll.h"
#include "play/song_plan.h"
#include "play/song_view.h"

namespace plinkfold::studio {

inline constexpr size_t kMaxSourceBytes = 1 << 20; // the largest text the studio takes
inline constexpr double kPlanSeconds = 600;        // no track is followed further
// The most wall-clock time the run of one track for its plan and roll may take: far above
// any real song's (milliseconds); past it the plan and roll end where the run got to.
inline constexpr std::chrono::milliseconds kRunTime{5000};

struct TrackData {
    play::SongPlan plan; // each channel once round its loop
    play::Roll roll;
    std::optional<play::BarRuler> bars; // from the song's bar lines, when it has them
};

class CompiledText {
  public:
    // Compiles `text` in place of the file `path`; a track's run may take `runTime`.
    CompiledText(std::string path, std::string text, std::chrono::milliseconds runTime = kRunTime);
    CompiledText(const CompiledText&) = delete;
    CompiledText& operator=(const CompiledText&) = delete;

    const std::string& Path() const { return path_; }
    const std::string& Text() const { return text_; }
    const DiagnosticList& Diagnostics() const { return diagnostics_; }
    // The song, or null when the text holds none (problem() says why).
    const play::SongView* Song() const { return song_ ? &*song_ : nullptr; }
    const std::string& Problem() const { return problem_; }
    const play::SourceMap& Sources() const { return sources_; }
    // The plan and roll of entry `index`, made on first use; null when there is no such track.
    const TrackData* Track(int index) const;
    // What the run of a track may take (a plan cut short by it has its timeCut set).
    std::chrono::milliseconds RunTime() const { return runTime_; }

  private:
    std::string path_, text_;
    std::chrono::milliseconds runTime_;
    DiagnosticList diagnostics_;
    std::optional<play::SongView> song_;
    std::string problem_;
    play::SourceMap sources_;
    std::vector<TrackBars> bars_; // each track's bar lines
    mutable std::mutex mutex_;
    mutable std::map<int, std::unique_ptr<TrackData>> tracks_;
};

// The last few texts compiled, so that playing or exporting what the page shows compiles
// nothing again.
class CompileCache {
  public:
    explicit CompileCache(std::string path, std::chrono::milliseconds runTime = kRunTime)
        : path_(std::move(path)), runTime_(runTime) {}
    std::shared_ptr<const CompiledText> Get(const std::string& text);

  private:
    static constexpr size_t kKept = 4;
    std::string path_;
    std::chrono::milliseconds runTime_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<const CompiledText>> kept_; // the most recent last
};

} // namespace plinkfold::studio
