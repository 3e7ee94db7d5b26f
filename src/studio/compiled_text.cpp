#include "studio/compiled_text.h"

#include <algorithm>

#include "compile/compile_run.h"
#include "input/file_system.h"
#include "play/psg.h"
#include "play/song_source.h"

namespace plinkfold::studio {

CompiledText::CompiledText(std::string path, std::string text)
    : path_(std::move(path)), text_(std::move(text)) {
    DiskFileSystem disk;
    MemoryFileSystem files(&disk);
    files.Add(path_, text_);
    Settings settings;
    settings.silent = true;
    settings.showBanner = false;
    CompiledSource compiled = CompileToMemory(path_, files, settings, diagnostics_);
    if (!compiled.compiled) {
        problem_ = compiled.stopped ? "the song passes 16 KB: the compile stopped"
                                    : "the file failed: no tables were written";
        return;
    }
    if (!compiled.asmName) {
        problem_ = "the text holds no song data";
        return;
    }
    play::SongFiles song = play::SongFilesOf(compiled);
    sources_ = std::move(song.sources);
    song_ = play::SongView::Make(std::move(song.image), std::nullopt, problem_);
    if (!song_) {
        if (problem_.empty()) problem_ = "the song cannot be read";
        return;
    }
    if (song_->Tracks().empty()) {
        song_.reset();
        problem_ = "the song has no track";
        return;
    }
}

const TrackData* CompiledText::Track(int index) const {
    if (!song_ || index < 0 || static_cast<size_t>(index) >= song_->Tracks().size()) return nullptr;
    std::lock_guard lock(mutex_);
    auto& slot = tracks_[index];
    if (!slot) {
        auto data = std::make_unique<TrackData>();
        const auto limit = static_cast<uint64_t>(kPlanSeconds * play::kChipClock);
        data->plan = play::PlanTrack(*song_, index, 1, limit);
        data->roll = play::MakeRoll(*song_, index, data->plan, &sources_);
        slot = std::move(data);
    }
    return slot.get();
}

std::shared_ptr<const CompiledText> CompileCache::Get(const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(kept_.begin(), kept_.end(),
                               [&](const auto& c) { return c->Text() == text; });
        if (it != kept_.end()) {
            auto found = *it;
            kept_.erase(it);
            kept_.push_back(found);
            return found;
        }
    }
    // Compiled outside the lock: compiles of different texts run side by side.
    auto made = std::make_shared<const CompiledText>(path_, text);
    std::lock_guard lock(mutex_);
    kept_.push_back(made);
    if (kept_.size() > kKept) kept_.erase(kept_.begin());
    return made;
}

} // namespace plinkfold::studio
