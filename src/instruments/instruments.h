// Instrument definitions kept for the end of the run: waveforms, volume envelopes,
// modulation tables, pitch envelopes and the percussion table, with their table writers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/context.h"

namespace plinkfold {

// A list of values read from number-list data lines (waves, modulation, pitch).
template <size_t Capacity> struct ValueList {
    std::string name;
    int32_t number = 0;
    std::array<int32_t, Capacity> values{};
    int32_t count = 0;
    bool overflowReported = false;
};

using Wave = ValueList<32>;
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
    bool hasRelease = false;
    int32_t release = 0;
    std::vector<FreqLevel> steps; // firstLevel .. lastLevel
};

struct Perc {
    static constexpr int kDrums = 12;
    static constexpr int32_t kMaxWords = 80;
    std::string name;
    int32_t number = 0;
    int32_t highDrum = 0;
    int32_t curDrum = 0;
    std::array<std::array<int32_t, kMaxWords>, kDrums> drumWords{};
    std::array<int32_t, kDrums> drumCount{};
};

class Instruments {
  public:
    explicit Instruments(Context& ctx) : ctx_(ctx) {}

    // Section and block readers.
    int ProcessEnvelope();
    int ProcessWave();
    int ProcessFreq();
    int ProcessModu();
    int ProcessPitchBlock();
    int ProcessPerc();

    int AddWave(const std::optional<std::string>& name, int32_t number);
    int AddFreq(const std::optional<std::string>& name, int32_t number);
    int AddModu(const std::optional<std::string>& name, int32_t number);
    int AddPitch(const std::optional<std::string>& name, int32_t number);
    int AddPerc(const std::optional<std::string>& name, int32_t number);

    int ProcessWaveData();
    int ProcessFreqData();
    int ProcessModuData();
    int ProcessPitchData();
    int ProcessPercData();

    // Table writers, in the order the compile run calls them.
    void DumpWaves();
    void DumpPitch();
    void DumpFreqInfo();
    void DumpModu();
    void DumpPerc();
    void DumpPitchIndex();
    void dumpFreqIndex();
    void DumpModuIndex();
    void DumpPercIndex();
    void DumpWaveTab();

    // The first wave with data, if any.
    const Wave* firstWaveWithData() const;

    std::vector<Wave> waves;
    std::vector<Freq> freqs;
    std::vector<Modu> modus;
    std::vector<Pitch> pitches;
    std::unique_ptr<Perc> DrumTable;

  private:
    struct BlockWords;
    int processBlock(const BlockWords& w, int (Instruments::*parseHeader)(),
                     int (Instruments::*parseData)());
    int parseWaveLine();
    int parseFreqLine();
    int parseModuLine();
    int parsePitchLine();
    int parsePercLine();

    template <size_t N>
    int numberListLine(std::vector<ValueList<N>>& list, const char* noRecord, const char* tooMany,
                       bool fiveBit);
    template <size_t N>
    void dumpValueTable(const std::vector<ValueList<N>>& list, const char* label,
                        const char* numberFmt, const char* closing);
    template <class List, class Listed>
    void writeIndex(const List& list, Listed listed, const char* label, const char* closing,
                    bool blankLineWhenEmpty);
    void zeroEquate(const char* label);

    void ProcessFreqRel();
    void ProcessFreqLevel();
    void ProcessFreqDecay();
    int addFreqLevel(int32_t level);
    int addFreqDecay(int32_t time, int32_t rate);

    int getDrumNote();
    void storeDrumWord(int32_t word);
    void drumNumberCommand(int32_t base, int32_t modulus, bool tone);
    void ProcessDrumPan();

    void dataByte(int value); // "\t.db\t$%.2x\n", counted
    int skipBlanks(int c);

    Context& ctx_;
};

} // namespace plinkfold
