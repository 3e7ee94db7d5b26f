/*
 * Compiles a document from the editor's texts and ties the notes of the resulting song back to the
 * source. The constructor builds the source index, runs the compile and keeps its diagnostics even
 * when no song comes out. Rolls are made from the song on first request and cached; Played walks
 * them and uses IsToken to pick the notes written by one token. File names from the compile are
 * made absolute, since tokens and notes are matched by comparing paths as text.
 */
#include "lsp/analysis.h"

#include <filesystem>

#include "base/files.h"
#include "compile/compile.h"
#include "input/file_system.h"
#include "lsp/protocol.h"
#include "play/psg.h"
#include "play/song_plan.h"

namespace plinkfold::lsp {

namespace {

constexpr double kPlanSeconds = 600; // no track is followed further, as in the studio

std::optional<std::string> ReadFile(const std::string& path,
                                    const std::map<std::string, std::string>& open) {
    // An open text wins over the disk, so the index sees unsaved edits.
    if (auto it = open.find(path); it != open.end()) return it->second;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    // If the size cannot be read, file_size returns the largest possible value, so that file is
    // refused here too.
    if (std::filesystem::file_size(path, ec) > kMaxDocumentBytes) return std::nullopt;
    return ReadWholeFile(path);
}

} // namespace

Analysis::Analysis(const std::string& path, const std::string& text,
                   const std::map<std::string, std::string>& open)
    : path_(path), index_(path, text, [&open](const std::string& p) { return ReadFile(p, open); }) {
    DiskFileSystem disk;
    MemoryFileSystem files(&disk);
    for (const auto& [name, content] : open)
        files.Add(name, content);
    files.Add(path_, text);
    play::PreviewSong preview = play::CompileForPreview(path_, files, Settings{}, std::nullopt);
    // Diagnostics and file names are taken before the outcome is tested, so a failed compile still
    // delivers them.
    diagnostics_ = std::move(preview.compiled.diagnostics);
    for (const std::string& f : preview.compiled.filesRead)
        filesRead_.push_back(AbsolutePath(f));
    for (Diagnostic& d : diagnostics_.items)
        if (d.position) d.position->file = AbsolutePath(d.position->file);
    // Without a finished song, song_ stays empty: Song() gives null and Rolls() an empty list.
    if (preview.outcome != play::PreviewSong::Outcome::Ready) return;
    sources_ = std::move(preview.sources);
    song_ = std::move(preview.song);
}

const std::vector<play::Roll>& Analysis::Rolls() const {
    if (!rolls_) {
        // The list is created even without a song, so the work is not tried again on later calls.
        rolls_.emplace();
        if (song_) {
            const auto limit = static_cast<uint64_t>(kPlanSeconds * play::kChipClock);
            for (size_t i = 0; i < song_->Tracks().size(); ++i) {
                const int track = static_cast<int>(i);
                play::SongPlan plan = play::PlanTrack(*song_, track, 1, limit);
                rolls_->push_back(play::MakeRoll(*song_, track, plan, &sources_));
            }
        }
    }
    return *rolls_;
}

bool Analysis::IsToken(const SourcePosition& source, const Token& t) const {
    if (source.line - 1 != t.line) return false;
    if (t.file < 0 || static_cast<size_t>(t.file) >= index_.files.size()) return false;
    if (AbsolutePath(source.file) != index_.files[static_cast<size_t>(t.file)]) return false;
    // The compile writes a note when it has read its last character.
    const Token* found = index_.TokenAt(t.file, t.line, source.column - 1);
    // Tokens are compared by address, so t must be a reference into this object's own index; a
    // copy never matches.
    return found == &t;
}

std::vector<PlayedNote> Analysis::Played(const Token& t, size_t limit) const {
    std::vector<PlayedNote> out;
    for (const play::Roll& roll : Rolls()) {
        for (const play::RollChannel& ch : roll.channels) {
            for (const play::RollNote& n : ch.notes) {
                if (!n.source || !IsToken(*n.source, t)) continue;
                PlayedNote p;
                p.track = roll.track;
                p.channel = ch.channel;
                p.note = n;
                const play::SongPlan::TempoSpan* span = nullptr;
                // Picks the last span that starts at or before the note, which relies on the spans
                // being in tick order. If there is none, both times stay 0.
                for (const auto& s : roll.spans)
                    if (s.tick <= n.tick) span = &s;
                if (span != nullptr) {
                    // With a span at tick 96, clock 48000 and 500 clocks per tick, a note at tick
                    // 120 starts at 48000 + 24 * 500 = 60000 clocks.
                    const double clock = static_cast<double>(span->clock) +
                                         static_cast<double>(n.tick - span->tick) *
                                             static_cast<double>(span->clocksPerTick);
                    p.startSeconds = clock / play::kChipClock;
                    // The whole length is measured at the tempo of the note's start, even if a
                    // later span begins while it sounds.
                    p.seconds = static_cast<double>(n.length) *
                                static_cast<double>(span->clocksPerTick) / play::kChipClock;
                }
                p.beatsPerMinute = roll.BeatsPerMinuteAt(n.tick);
                out.push_back(p);
                if (out.size() >= limit) return out;
            }
        }
    }
    return out;
}

std::optional<int> Analysis::TrackOf(const Section& s) const {
    const Section* track = &s;
    if (s.kind == SectionKind::Channel) {
        // A channel answers for the track that holds it.
        if (s.parent < 0) return std::nullopt;
        track = &index_.sections[static_cast<size_t>(s.parent)];
    }
    if (track->kind != SectionKind::Track && track->kind != SectionKind::SubTrack)
        return std::nullopt;
    int place = 0;
    for (const Section& other : index_.sections) {
        // The place is the number of tracks and subtracks listed before this one; channels between
        // them do not count. The match is by address, so a track section passed in must come from
        // this index, not be a copy.
        if (&other == track) return place;
        if (other.kind == SectionKind::Track || other.kind == SectionKind::SubTrack) ++place;
    }
    return std::nullopt;
}

} // namespace plinkfold::lsp
