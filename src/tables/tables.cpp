/*
 * Writes the tables that close the sound data. WriteAll puts the instrument data first, then the
 * indexes that refer to it by label, then the tempo, the wave list and the tracks. For waves,
 * pitch envelopes and modulation tables, the data and the index leave out the same records, so no
 * reference lacks its label. When a song has no records of a kind, the index symbol becomes an
 * equate of 0. The methods keep no results between calls; each reads the song and instruments
 * afresh.
 */
#include "tables/tables.h"

#include "format/layout.h"

namespace plinkfold {

namespace fmt = format;

void TableWriter::WriteAll() {
    DumpWaves();
    DumpPitch();
    DumpFreqInfo();
    DumpModu();
    DumpPerc();
    DumpPitchIndex();
    DumpFreqIndex();
    DumpModuIndex();
    DumpPercIndex();
    DumpTempo();
    DumpWaveTab();
    DumpTables();
}

void TableWriter::TableByte(int value) {
    out_.TableByte(value, ByteStyle::Table);
}

// Defines the symbol of a table the song lacks, so that references to it, such as those in the
// header block, still resolve.
void TableWriter::ZeroEquate(std::string_view label) {
    out_.Equate(label, 0, EquateStyle::Hex);
}

// A wave without data gets neither label nor samples. If no wave has data, the table is its label
// and closing comment alone.
void TableWriter::DumpWaves() {
    if (inst_.waves.empty()) return;
    out_.OutputLabelCR(fmt::kWaveTable);
    for (const Wave& w : inst_.waves) {
        if (!w.HasData()) continue;
        out_.OutputLabel(w.name);
        out_.Comment(Strprintf("\t\t\t\t\t;%d\n", w.number));
        for (int32_t v : w.values)
            out_.TableByte(v, ByteStyle::Sample);
        out_.Comment(Strprintf(";----- end %s ----\n", w.name.c_str()));
    }
    out_.Comment(";-----end WAVE_TAB -----\n\n");
}

void TableWriter::DumpWaveTab() {
    if (inst_.waves.empty()) {
        ZeroEquate(fmt::kWaveBase);
        out_.Equate(fmt::kWaveCount, 0, EquateStyle::Decimal);
        return;
    }
    // The base is the first wave with data, not the first declared: if wave 0 is empty and wave 1
    // is filled, it is wave 1's label.
    const Wave* first = inst_.FirstWaveWithData();
    if (first != nullptr) {
        out_.EquateSymbol(fmt::kWaveBase, first->name);
    } else {
        ZeroEquate(fmt::kWaveBase); // waves declared, none with data
    }
    for (const Wave& w : inst_.waves)
        if (w.HasData()) out_.OutputReference(w.name);
    out_.Equate(fmt::kWaveCount, static_cast<int64_t>(inst_.waves.size()),
                EquateStyle::WideDecimal);
}

// A list is closed by an end byte instead of being preceded by its length, so a count of 3 takes 4
// bytes. numberFmt must take exactly one integer, the record's number.
template <size_t N>
void TableWriter::DumpValueTable(const std::vector<ValueList<N>>& list, std::string_view label,
                                 const char* numberFmt, const char* closing) {
    if (list.empty()) return;
    out_.OutputLabelCR(label);
    for (const ValueList<N>& t : list) {
        if (!t.HasData()) continue;
        out_.OutputLabel(t.name);
        out_.Comment(Strprintf(numberFmt, t.number));
        for (int32_t i = 0; i < t.count; ++i)
            TableByte(t.values[static_cast<size_t>(i)]);
        TableByte(fmt::kValueTableEnd);
        out_.Comment(Strprintf(";----- end %s ----\n", t.name.c_str()));
    }
    out_.Comment(closing);
}

// The listed test must agree with the one the data method uses, or a reference would name a label
// that was not written. A record left out takes no slot: if the first has no data and the second
// has, the second becomes entry 0.
template <class List, class Listed>
void TableWriter::WriteIndex(const List& list, Listed listed, std::string_view label,
                             const char* closing, bool blankLineWhenEmpty) {
    if (list.empty()) {
        if (blankLineWhenEmpty) out_.Comment("\n");
        ZeroEquate(label);
        return;
    }
    out_.OutputLabelCR(label);
    for (const auto& record : list)
        if (listed(record)) out_.OutputReference(record.name);
    out_.Comment(closing);
}

void TableWriter::DumpModu() {
    DumpValueTable(inst_.modus, fmt::kModuTable, "\t\t\t\t\t;%d\n", ";----end MODU_TAB----\n\n");
}

void TableWriter::DumpPitch() {
    DumpValueTable(inst_.pitches, fmt::kPitchTable, "\t\t\t\t; %d\n", ";----end PITCH_TAB----\n\n");
}

namespace {

// Waves, modulation tables and pitch envelopes without data have no place in their tables.
constexpr auto hasData = [](const auto& record) { return record.HasData(); };
constexpr auto always = [](const auto&) { return true; };

} // namespace

void TableWriter::DumpModuIndex() {
    WriteIndex(inst_.modus, hasData, fmt::kModuIndex, ";----end MODU_IX----\n\n", false);
}

void TableWriter::DumpPitchIndex() {
    WriteIndex(inst_.pitches, hasData, fmt::kPitchIndex, ";----end PITCH_IX----\n\n", true);
}

// Every volume envelope has its place in FREQ_IX, with or without data.
void TableWriter::DumpFreqIndex() {
    WriteIndex(inst_.freqs, always, fmt::kFreqIndex, ";----END FREQ_IX----\n\n", false);
}

void TableWriter::DumpFreqInfo() {
    if (inst_.freqs.empty()) return;
    // Low byte first: 0x1234 becomes $34, $12, and -2 becomes $FE, $FF.
    auto word = [this](int32_t v) {
        TableByte(v & 0xFF);
        TableByte((v >> 8) & 0xFF);
    };
    out_.OutputLabelCR(fmt::kFreqTable);
    // No envelope is skipped, because the index lists them all; one without release or steps is
    // just its label and the end byte.
    for (const Freq& f : inst_.freqs) {
        out_.OutputLabel(f.name);
        out_.Comment(Strprintf("\t\t\t\t\t;%d\n", f.number));
        if (f.hasRelease) {
            out_.TableByte(0xFB, ByteStyle::TableUpper);
            word(f.release);
        }
        // A step may set a level, run decays, or both. A level takes 3 bytes with its marker and
        // each decay takes 3, so a level with two decays takes 9.
        for (const FreqLevel& s : f.steps) {
            if (s.hasLevel) {
                out_.TableByte(0xFC, ByteStyle::TableUpper);
                word(s.level);
            }
            for (int32_t i = 0; i < s.nDecays; ++i) {
                TableByte(s.decayTime[static_cast<size_t>(i)]);
                word(s.decayRate[static_cast<size_t>(i)]);
            }
        }
        out_.TableByte(0xff, ByteStyle::Table);
        out_.Comment(Strprintf(";---- end %s -----\n", f.name.c_str()));
    }
    out_.Comment(";----END FREQ_TAB----\n\n");
}

// Every drum gets a label and an end byte, even with a count of 0, because DumpPercIndex writes a
// reference for each slot whatever the counts.
void TableWriter::DumpPerc() {
    if (!inst_.DrumTable) return;
    const Perc& p = *inst_.DrumTable;
    out_.Comment(";--------percussion-----------\n");
    for (int d = 0; d < fmt::kDrums; ++d) {
        out_.OutputLabelCR(fmt::DrumEntryName(d));
        auto i = static_cast<size_t>(d);
        // A word whose high byte is 0 (noise) is its low byte alone.
        for (int32_t w = 0; w < p.drumCount[i]; ++w) {
            int32_t word = p.drumWords[i][static_cast<size_t>(w)];
            // High byte first, the reverse of the envelope words: 0x1234 gives $12, $34, and
            // 0x0034 gives $34 alone.
            if (((word >> 8) & 0xFF) != 0) TableByte((word >> 8) & 0xFF);
            TableByte(word & 0xFF);
        }
        TableByte(fmt::kDrumEnd);
    }
    out_.Comment(";--------end percussion-----------\n");
}

void TableWriter::DumpPercIndex() {
    if (!inst_.DrumTable) {
        ZeroEquate(fmt::kDrumTable);
        return;
    }
    out_.OutputLabelCR(fmt::kDrumTable);
    // The index runs in slot order while DumpPerc writes in entry order, so each slot is mapped to
    // its entry before the name is formed.
    for (int slot = 0; slot < fmt::kDrums; ++slot)
        out_.OutputReference(fmt::DrumEntryName(fmt::DrumEntryOfSlot(slot)));
}

void TableWriter::DumpTempo() {
    // Without a track there is no tempo, but the header block still refers to TEMPO.
    if (song_.MMLTracks.empty() && !header_) return;
    int32_t tempo =
        song_.SongTempo([this](int32_t t) { report_.Trace("dumpTempo: Tempo Is %d", t); });
    out_.Equate(fmt::kTempoLabel, tempo, EquateStyle::WideHex);
}

void TableWriter::DumpChannelEntries(const Track& t) {
    out_.Comment(Strprintf("\n;--------Begin %s--------\n", t.name.c_str()));
    out_.OutputLabelCR(t.name);
    // Channel numbers start at 1. A track with channels 1 and 3 gets one mask byte with both bits
    // set, then two references in that order. Unused channels take no space, so the mask tells
    // which channels the references belong to.
    int mask = t.isSubTrack ? fmt::kSubTrackBit : 0;
    for (int n = 1; n <= fmt::kSoundChannels; ++n)
        if (t.channels[static_cast<size_t>(n)]) mask |= fmt::ChannelBit(n);
    out_.OutputByteCode(mask);
    for (size_t n = 1; n <= fmt::kSoundChannels; ++n)
        if (t.channels[n]) out_.OutputReference(t.channels[n]->name);
    out_.Comment(Strprintf(";--------End %s--------\n", t.name.c_str()));
}

// The index label is written even for a song without tracks, since RenderInitFile refers to it in
// every init file.
void TableWriter::DumpTables() {
    for (const Track& t : song_.MMLTracks)
        DumpChannelEntries(t);
    out_.Comment("\n;-----------Track Index Table------------\n");
    out_.OutputLabelCR(fmt::kTrackIndex);
    for (const Track& t : song_.MMLTracks)
        out_.OutputReference(t.name);
    out_.Comment(";-----------End Track Index Table--------\n");
}

} // namespace plinkfold
