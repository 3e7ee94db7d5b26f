// Run-wide settings and the name/number counters that live for one program run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace plinkfold {

// Options set by the command line; they act on the file arguments that follow them.
struct Settings {
    bool verbose = false;
    bool silent = false;
    bool gen_header = false;
    std::optional<std::string> hdrName; // label prefix (-h=name)
    int32_t BankNumber = 9;
    bool show_disclaimer = true;
    bool positions = false; // prefix diagnostics with FILE:LINE:COL
    // Not an option: when set, the output files go into this folder (the preview player
    // compiles there so that nothing is written beside the source).
    std::string outputFolder;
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
