// Where the player's song comes from: the files of a compiled song on disk, or a source
// compiled in memory by the compiler's own compile run; and where in them each byte of the
// song was written.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/diagnostic.h"
#include "compile/compile_run.h"
#include "image/image.h"

namespace plinkfold::play {

// The place in the source of each data line of the song, by the address of its bytes: the
// MML line a compile in memory wrote it from, or the line of the assembler file read.
class SourceMap {
  public:
    // The data items of `file`, placed at `origin`; with `origins` (the compile's, by output
    // line from 0) each points at the MML line it came from, else at its own line.
    void Add(const image::AsmFile& file, uint32_t origin,
             const std::vector<std::optional<SourcePosition>>* origins);
    // The place of the data line that holds the byte at `address`, when it is known.
    std::optional<SourcePosition> At(uint32_t address) const;

  private:
    struct Entry {
        uint32_t address = 0, size = 0;
        SourcePosition position;
    };
    std::vector<Entry> entries_; // by address
};

struct SongFiles {
    image::Image image;
    SourceMap sources;
    std::vector<std::string> filesRead; // every file the song was read from
};

// A compiled assembler file, with its second file when the song was split.
SongFiles ReadCompiledSong(const std::string& asmPath);
image::Image LoadCompiledSong(const std::string& asmPath);

// What a compile in memory wrote (it compiled, with song data).
SongFiles SongFilesOf(const CompiledSource& compiled);
image::Image ImageOf(const CompiledSource& compiled);

} // namespace plinkfold::play
