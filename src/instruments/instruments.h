// Instrument definitions kept for the end of the run: waveforms, volume envelopes,
// modulation tables, pitch envelopes and the percussion table.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/diagnostic.h"
#include "format/layout.h"

namespace plinkfold {

// A list of values read from number-list data lines (waves, modulation, pitch).
template <size_t Capacity> struct ValueList {
    std::string name;
    int32_t number = 0;
    std::optional<SourcePosition> at; // the header line
    std::array<int32_t, Capacity> values{};
    int32_t count = 0;
    bool overflowReported = false;
    // A list without values is written nowhere: no label, no place in its table or index.
    bool HasData() const { return count > 0; }
};

using Wave = ValueList<format::kWaveSamples>;
using Modu = ValueList<85>;
using Pitch = ValueList<85>;

struct FreqLevel {
    static constexpr int32_t kMaxDecays = 32;
    bool hasLevel = false;
    int32_t level = 0;
    int32_t nDecays = 0;
    std::array<int32_t, kMaxDecays> decayTime{};
    std::array<int32_t, kMaxDecays> decayRate{};
};

struct Freq {
    std::string name;
    int32_t number = 0;
    std::optional<SourcePosition> at; // the header line
    bool hasRelease = false;
    int32_t release = 0;
    std::vector<FreqLevel> steps; // firstLevel .. lastLevel
};

struct Perc {
    static constexpr int32_t kMaxWords = 80;
    std::string name;
    int32_t number = 0;
    int32_t highDrum = 0;
    int32_t curDrum = 0;
    std::array<std::array<int32_t, kMaxWords>, format::kDrums> drumWords{};
    std::array<int32_t, format::kDrums> drumCount{};
};

struct Instruments {
    std::vector<Wave> waves;
    std::vector<Freq> freqs;
    std::vector<Modu> modus;
    std::vector<Pitch> pitches;
    std::unique_ptr<Perc> DrumTable;

    // The first wave with data, if any.
    const Wave* FirstWaveWithData() const;
};

} // namespace plinkfold
