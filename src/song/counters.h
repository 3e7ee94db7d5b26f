// The name and number counters that live for one program run.
#pragma once

#include <cstdint>

namespace plinkfold {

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
