// The tables written at the end of a compile run, after all channel data: the instrument
// tables and their indexes, the TEMPO equate, the wave base and count, the channel tables and
// the track index table.
#pragma once

#include "base/diagnostic.h"
#include "instruments/instruments.h"
#include "output/writer.h"
#include "song/song.h"

namespace plinkfold {

class TableWriter {
  public:
    // `header`: the output begins with the song header block, which refers to TEMPO.
    TableWriter(OutputWriter& out, const Song& song, const Instruments& inst, Reporter& report,
                bool header)
        : out_(out), song_(song), inst_(inst), report_(report), header_(header) {}

    // Every table, in the order the sound data has them.
    void WriteAll();

    void DumpWaves();
    void DumpPitch();
    void DumpFreqInfo();
    void DumpModu();
    void DumpPerc();
    void DumpPitchIndex();
    void DumpFreqIndex();
    void DumpModuIndex();
    void DumpPercIndex();
    void DumpTempo();
    void DumpWaveTab();
    void DumpTables();

  private:
    template <size_t N>
    void DumpValueTable(const std::vector<ValueList<N>>& list, std::string_view label,
                        const char* numberFmt, const char* closing);
    template <class List, class Listed>
    void WriteIndex(const List& list, Listed listed, std::string_view label, const char* closing,
                    bool blankLineWhenEmpty);
    void ZeroEquate(std::string_view label);
    void TableByte(int value); // "\t.db\t$hh", counted
    void DumpChannelEntries(const Track& t);

    OutputWriter& out_;
    const Song& song_;
    const Instruments& inst_;
    Reporter& report_;
    bool header_;
};

} // namespace plinkfold
