// The compiler's door for every client above it (the player, the studio): one source compiled
// in memory, through a file system that may hold texts in place of files on disk. The product
// is the song image, from which the files the compiler would write are rendered when asked
// for, the messages as data and the files the compile read.
//
//   DiskFileSystem disk;
//   CompileResult r = Compile("song.mml", disk, settings);
//   if (r.compiled && !r.image.files.empty()) { ... r.image.files[0].items ... }
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/diagnostic.h"
#include "compile/settings.h"
#include "input/file_system.h"
#include "output/song_image.h"

namespace plinkfold {

// The bar lines (|) of one track, as the song marks them: for each sound channel (index 1 to
// 6; 0 is unused), the ticks from its start at which its bars after the first begin, its
// repeats counted out. Empty for a channel without bar lines.
struct TrackBars {
    std::array<std::vector<uint64_t>, 7> channels;
};

struct CompileResult {
    bool compiled = false;      // false: the diagnostics say why
    bool stopped = false;       // the output passed two pages
    SongImage image;            // when it compiled; no files for an empty source
    std::string initPath;       // where sngInit.c goes (when the image has its init part)
    DiagnosticList diagnostics; // every message, in order
    // The files the compile read: the source and every include it entered.
    std::vector<std::string> filesRead;
    // Each track's bar lines, in the order of the track index table (when it compiled).
    std::vector<TrackBars> bars;

    // The text of a file the compile writes, rendered from the image by name: NAME.asm,
    // NAME2.asm after a split, and sngInit.c at initPath unless -h; none for another name.
    std::optional<std::string> File(const std::string& name) const;
};

// Compiles the source `path` read through `fs`. With `statements` each statement of the
// output goes there as it is written, and the image keeps none (its files hold their names,
// places and sizes).
CompileResult Compile(const std::string& path, FileSystem& fs, const Settings& settings,
                      StatementSink* statements = nullptr);

} // namespace plinkfold
