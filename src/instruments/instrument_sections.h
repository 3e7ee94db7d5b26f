// The instrument sections of the source: .WAVE, .PERC and .ENVELOPE with its .ADSR, .MOD and
// .PITCH blocks, read into the instrument lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/diagnostic.h"
#include "input/source_reader.h"
#include "instruments/instruments.h"
#include "song/counters.h"

namespace plinkfold {

class InstrumentSections {
  public:
    InstrumentSections(SourceReader& in, Instruments& inst, Reporter& report, Counters& counters)
        : in_(in), inst_(inst), report_(report), counters_(counters) {}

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

  private:
    struct BlockWords;
    int ProcessBlock(const BlockWords& w, int (InstrumentSections::*parseHeader)(),
                     int (InstrumentSections::*parseData)());
    int ParseWaveLine();
    int ParseFreqLine();
    int ParseModuLine();
    int ParsePitchLine();
    int ParsePercLine();

    template <size_t N>
    int NumberListLine(std::vector<ValueList<N>>& list, const char* noRecord, const char* tooMany,
                       bool fiveBit);

    void ProcessFreqRel();
    void ProcessFreqLevel();
    void ProcessFreqDecay();
    bool NumberFollows(int c, bool signAllowed);
    int AddFreqLevel(int32_t level);
    int AddFreqDecay(int32_t time, int32_t rate);

    int GetDrumNote();
    void StoreDrumWord(int32_t word);
    void DrumNumberCommand(int32_t base, int32_t modulus, bool tone);
    void ProcessDrumPan();

    int SkipBlanks(int c);
    // Reports `c` and the run of ignored characters of its kind after it, which stops at one
    // of the characters in `commands` (the section's command letters, or a number's
    // characters): one message for the run.
    void Unrecognized(int c, std::string_view commands, const char* one, const char* many);
    bool IsDataLine() const;

    SourceReader& in_;
    Instruments& inst_;
    Reporter& report_;
    Counters& counters_;
};

} // namespace plinkfold
