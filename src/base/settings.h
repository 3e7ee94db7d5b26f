// Run-wide settings and the name and number counters that live for one program run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/warnings.h"
#include "format/layout.h"

namespace plinkfold {

// Options set by the command line; they act on the file arguments that follow them.
struct Settings {
    bool verbose = false;
    bool silent = false;
    bool header = false;                    // -h: a song header block instead of sngInit.c
    std::optional<std::string> labelPrefix; // -h=NAME
    int32_t bank = format::kDefaultBank;    // -bN
    bool showBanner = true;                 // cleared once the banner is printed
    bool positions = false;                 // prefix diagnostics with FILE:LINE:COL
    WarningSet warnings;                    // -WNAME, -Wno-NAME, -Wall, -Werror...
    bool noWarnings = false;                // -w: no warnings and no reason lines
    // Bounds far above any song, so that no input can use memory or time without end.
    int messageLimit = 1000;                     // errors and warnings a file (0: none)
    size_t maxLineBytes = size_t{64} << 20;      // a longer line is reported and skipped
    uint64_t maxSourceBytes = uint64_t{1} << 30; // a longer file stops the compile
};

// One name counter and one number counter per kind. Never reset during a run, so generated
// names keep counting from one file argument to the next.
struct KindCounter {
    int32_t nextName = 0;
    int32_t nextNumber = 0;
};

struct Counters {
    KindCounter track;
    KindCounter subTrack;
    int32_t nextGeneratedChannel = 0;
    KindCounter wave;
    KindCounter freq;
    KindCounter modu;
    KindCounter pitch;
    KindCounter perc;
};

} // namespace plinkfold
