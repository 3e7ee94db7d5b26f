// A document compiled in memory by the compiler's own compile, with its source index: the
// diagnostics, the song the compile wrote, and (made on first use) the piano roll of each
// track, whose notes carry their places in the source.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/diagnostic.h"
#include "lsp/source_index.h"
#include "play/roll.h"
#include "play/song_source.h"
#include "play/song_view.h"

namespace plinkfold::lsp {

inline constexpr size_t kMaxDocumentBytes = 1 << 20; // the largest text compiled, as the studio's

// A note of a roll and where it plays.
struct PlayedNote {
    int track = 0;
    int channel = 0;
    play::RollNote note;
    double seconds = 0;      // the length at the tempo where it plays
    double startSeconds = 0; // from the start of the track
    double beatsPerMinute = 0;
};

class Analysis {
  public:
    // Compiles `text` as the file `path`; `open` holds the editor's texts of other files (by
    // absolute path), read in place of the files on disk.
    Analysis(const std::string& path, const std::string& text,
             const std::map<std::string, std::string>& open);
    Analysis(const Analysis&) = delete;
    Analysis& operator=(const Analysis&) = delete;

    const std::string& Path() const { return path_; }
    const DiagnosticList& Diagnostics() const { return diagnostics_; }
    const std::vector<std::string>& FilesRead() const { return filesRead_; }
    const SourceIndex& Index() const { return index_; }
    const play::SongView* Song() const { return song_ ? &*song_ : nullptr; }

    // The rolls of every track (made on first use).
    const std::vector<play::Roll>& Rolls() const;
    // Every time the note token `t` plays, in the order of the rolls (at most `limit`).
    std::vector<PlayedNote> Played(const Token& t, size_t limit) const;
    // Whether a roll note written at `source` is the note token `t`.
    bool IsToken(const SourcePosition& source, const Token& t) const;
    // The track a section of the source belongs to (its place in the track table), if any.
    std::optional<int> TrackOf(const Section& s) const;

  private:
    std::string path_;
    DiagnosticList diagnostics_;
    std::vector<std::string> filesRead_;
    SourceIndex index_;
    std::optional<play::SongView> song_;
    play::SourceMap sources_;
    mutable std::optional<std::vector<play::Roll>> rolls_;
};

} // namespace plinkfold::lsp
