// The compile settings: what the command line sets for the file arguments that follow.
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
    std::string initFolder;                 // where sngInit.c is written ("": the working folder)
    std::optional<std::string> labelPrefix; // -h=NAME
    int32_t bank = format::kDefaultBank;    // -bN
    bool showBanner = true;                 // cleared once the banner is printed
    bool positions = false;                 // prefix diagnostics with FILE:LINE:COL
    WarningSet warnings;                    // -WNAME, -Wno-NAME, -Wall, -Werror...
    bool noWarnings = false;                // -w: no warnings and no reason lines
    // Bounds far above any song, so that no input can use memory or time without end.
    int messageLimit = 1000;                     // errors a file, warnings shown (0: none)
    size_t maxLineBytes = size_t{64} << 20;      // a longer line is reported and skipped
    uint64_t maxSourceBytes = uint64_t{1} << 30; // a longer file stops the compile
    // The whole input of one compile, whatever its include tree: past either it stops.
    uint64_t maxReadBytes = uint64_t{2} << 30; // bytes read from all its files
    int maxIncludeFiles = 10000;               // include files opened
};

} // namespace plinkfold
