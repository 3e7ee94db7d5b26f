/*
 * Compiles one text once, at construction, and keeps the outcome; a track's plan and roll follow
 * on the first call of Track and then stay. The constructor leaves either a song or a problem
 * text, and the diagnostics in both cases. Track works under the object's own mutex, so threads
 * can share one CompiledText, as CompileCache lets them by handing out shared pointers.
 */
#include "studio/compiled_text.h"

#include <algorithm>

#include "play/psg.h"
#include "play/song_source.h"

namespace plinkfold::studio {

CompiledText::CompiledText(std::string path, std::string text, std::chrono::milliseconds runTime)
    : path_(std::move(path)), text_(std::move(text)), runTime_(runTime) {
    DiskFileSystem disk;
    MemoryFileSystem files(&disk);
    files.Add(path_, text_);
    play::PreviewSong preview = play::CompileForPreview(path_, files, Settings{}, std::nullopt);
    diagnostics_ = std::move(preview.compiled.diagnostics);
    switch (preview.outcome) {
    case play::PreviewSong::Outcome::Failed:
        problem_ = "the file failed: no tables were written";
        return;
    case play::PreviewSong::Outcome::Stopped:
        problem_ = "the song passes 16 KB: the compile stopped";
        return;
    case play::PreviewSong::Outcome::NoData:
        problem_ = "the text holds no song data";
        return;
    case play::PreviewSong::Outcome::Unreadable:
        problem_ = preview.error.empty() ? "the song cannot be read" : std::move(preview.error);
        return;
    case play::PreviewSong::Outcome::Ready:
        break;
    }
    sources_ = std::move(preview.sources);
    bars_ = std::move(preview.compiled.bars);
    if (preview.song->Tracks().empty()) {
        problem_ = "the song has no track";
        return;
    }
    // Set last, so that Song() stays null on each path that set problem_.
    song_ = std::move(preview.song);
}

const TrackData* CompiledText::Track(int index) const {
    if (!song_ || index < 0 || static_cast<size_t>(index) >= song_->Tracks().size()) return nullptr;
    // Held through the whole run, so a second caller waits and then finds the slot filled instead
    // of running the track again.
    std::lock_guard lock(mutex_);
    auto& slot = tracks_[index];
    if (!slot) {
        auto data = std::make_unique<TrackData>();
        const auto limit = static_cast<uint64_t>(kPlanSeconds * play::kChipClock);
        // the plan and the roll from one run of the driver, in the time it may take
        play::Deadline deadline(runTime_);
        play::PlannedRoll planned =
            play::PlanWithRoll(*song_, index, 1, limit, &sources_, &deadline);
        data->plan = std::move(planned.plan);
        data->roll = std::move(planned.roll);
        if (static_cast<size_t>(index) < bars_.size())
            data->bars = play::BarRuler::Of(bars_[static_cast<size_t>(index)]);
        if (data->bars) data->roll.bars = data->bars->StartsUpTo(data->roll.endTick);
        slot = std::move(data);
    }
    // The map owns the data through a pointer, so the result stays valid while other tracks are
    // added, as long as this object lives.
    return slot.get();
}

std::shared_ptr<const CompiledText> CompileCache::Get(const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(kept_.begin(), kept_.end(),
                               [&](const auto& c) { return c->Text() == text; });
        if (it != kept_.end()) {
            auto found = *it;
            // A hit moves to the back, as the front is dropped first: with A B C D kept, asking
            // for A gives B C D A, and a new text then drops B.
            kept_.erase(it);
            kept_.push_back(found);
            return found;
        }
    }
    // Compiled outside the lock: compiles of different texts run side by side.
    auto made = std::make_shared<const CompiledText>(path_, text, runTime_);
    std::lock_guard lock(mutex_);
    kept_.push_back(made);
    if (kept_.size() > kKept) kept_.erase(kept_.begin());
    return made;
}

} // namespace plinkfold::studio
