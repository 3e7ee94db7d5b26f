// Where the player's song comes from: the files of a compiled song on disk, or the image of
// a source compiled in memory by the compiler; and where in them each byte of the song was
// written.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/diagnostic.h"
#include "compile/compile.h"
#include "image/image.h"
#include "play/song_view.h"

namespace plinkfold::play {

// The place in the source of each data line of the song, by the address of its bytes: the
// MML line a compile in memory wrote it from, or the line of the assembler file read.
class SourceMap {
  public:
    // The data lines of an assembler file read from disk, placed at `origin`: each points at
    // its own line.
    void Add(const image::AsmFile& file, uint32_t origin);
    // The place of the data line that holds the byte at `address`, when it is known.
    std::optional<SourcePosition> At(uint32_t address) const;

  private:
    friend class SongBuilder;
    void Sort();
    uint32_t FileIndex(const std::string& file);
    struct Entry {
        uint32_t address = 0, size = 0;
        uint32_t file = 0; // in files_
        uint32_t line = 0, column = 0;
    };
    std::vector<Entry> entries_; // by address
    std::vector<std::string> files_;
};

struct SongFiles {
    image::Image image;
    SourceMap sources;
    std::vector<std::string> filesRead; // every file the song was read from
    std::vector<TrackBars> bars;        // each track's bar lines, when compiled from MML
    // A NAME2.asm beside a NAME.asm that holds the whole song: not part of it.
    std::optional<std::string> ignoredSecond;
};

// The song's assembler files and source map built from its statements as they come: from
// the writer of a compile in memory (which then keeps none), or from an image file's list.
// Each data statement points at the place in the source it came from.
class SongBuilder : public StatementSink {
  public:
    void Statement(const ImageFile& file, const ImageItem& item) override;
    void DataBytes(const ImageFile& file, std::span<const int> values, ByteStyle style,
                   uint32_t source, uint32_t line, uint32_t column) override;
    // The files built, placed where the image files are, and their statements' places.
    std::vector<image::PlacedFile> TakeFiles() { return std::move(files_); }
    SourceMap TakeSources();

  private:
    // The statement opens a file of the image (or follows one of another): a new file.
    [[gnu::noinline]] void StartFile(const ImageFile& file);
    // Labels, equates, references and comments, which are few.
    [[gnu::noinline]] void NotByte(image::AsmFile& f, const ImageItem& item);
    // The place in the source of `size` bytes at `offset`, for the map: the file's
    // sources[source - 1] (none for source 0) at `line` and `column`.
    void Map(const ImageFile& file, uint32_t source, uint32_t line, uint32_t column,
             uint32_t offset, uint32_t size);
    // An entry of the map, joined to the last one where it follows it from the same place.
    void Append(const SourceMap::Entry& e);
    // The file's sources that the map has no index for yet.
    [[gnu::noinline]] void IndexSources(const ImageFile& file);

    const ImageFile* file_ = nullptr; // the file the last statement went into
    uint32_t origin_ = 0;
    long line_ = 1;               // the line the next statement starts on in its text
    std::vector<uint32_t> index_; // the file's list of sources, as indices of the map's
    size_t firstEntry_ = 0;       // the file's first entry in the map
    std::vector<image::PlacedFile> files_;
    SourceMap sources_;
};

// A compiled assembler file, with its second file when the song was split: NAME2.asm
// belongs to NAME.asm only when NAME.asm reaches (within 16 bytes) the end of its page, as
// the compiler opens the second file only for a line that would pass it.
SongFiles ReadCompiledSong(const std::string& asmPath);

// An image file as the assembler file it renders to would read: its labels, equates and data
// with their offsets and the lines they stand on. Files are named by their last component.
image::AsmFile AsmFileOf(const ImageFile& file);

// The song of a compile that compiled, with song data.
SongFiles SongFilesOf(const CompileResult& compiled);

// A source compiled in memory for the player or the studio: the compiler's result, and the
// song read from its image when it has one.
struct PreviewSong {
    enum class Outcome {
        Ready,      // `song` is set
        Failed,     // the source did not compile
        Stopped,    // the output passed two pages
        NoData,     // it compiled without song data
        Unreadable, // the image is no song the driver can play (`error` says why)
    };
    Outcome outcome = Outcome::Failed;
    CompileResult compiled;
    SourceMap sources;
    std::optional<SongView> song;
    std::string error;
};

// Compiles `path` read through `fs` with `settings` as a preview does (no banner, -s);
// `prefix` as for SongView::Make.
PreviewSong CompileForPreview(const std::string& path, FileSystem& fs, Settings settings,
                              const std::optional<std::string>& prefix);

} // namespace plinkfold::play
