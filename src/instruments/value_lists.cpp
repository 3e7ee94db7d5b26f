// Waveforms, modulation tables and pitch envelopes: the number-list data line and their
// tables.
#include "input/chars.h"
#include "instruments/instruments.h"

namespace plinkfold {

template <size_t N>
int Instruments::numberListLine(std::vector<ValueList<N>>& list, const char* noRecord,
                                const char* tooMany, bool fiveBit) {
    if (list.empty()) {
        ctx_.lineError(noRecord);
        return 0;
    }
    ValueList<N>& rec = list.back();
    SourceReader& in = ctx_.in;
    int c = in.NextInputChar();
    for (;;) {
        c = skipBlanks(c);
        if (c == 0 || c == -1) return 1;
        if (!(isDigit(c) || c == '+' || c == '-')) {
            ctx_.errorf("Illegal Character %c : Ignoring\n", c);
            c = in.NextInputChar();
            continue;
        }
        in.ReplaceInputChar(c);
        int32_t value = in.GetIntValue();
        if (rec.count >= static_cast<int32_t>(N)) {
            if (!rec.overflowReported) ctx_.console.text(MsgKind::Error, tooMany);
            rec.overflowReported = true;
            return 1; // the rest of the line is dropped
        }
        ctx_.tracef("%d ", value);
        int32_t stored = value;
        if (fiveBit) {
            stored = value & 31;
            if (stored != value)
                ctx_.errorf("Wave Data Out Of Range (%d): Truncating to %d\n", value, stored);
        }
        rec.values[static_cast<size_t>(rec.count++)] = stored;
        c = skipBlanks(in.NextInputChar());
        if (c == 0 || c == -1) return 1;
        if (c == ',') {
            c = skipBlanks(in.NextInputChar());
            if (c == 0 || c == -1) return 1;
        }
    }
}

int Instruments::ProcessWaveData() {
    return numberListLine(waves, "Error: No Wave To Add Data To!", "Wave: Too many values", true);
}

int Instruments::ProcessModuData() {
    return numberListLine(modus, "Error: No Modulation To Add Data To!",
                          "Modulation: Too many values", false);
}

int Instruments::ProcessPitchData() {
    return numberListLine(pitches, "Error: No Pitch To Add Data To!", "Pitch: Too many values",
                          false);
}

const Wave* Instruments::firstWaveWithData() const {
    for (const Wave& w : waves)
        if (w.count > 0) return &w;
    return nullptr;
}

void Instruments::DumpWaves() {
    if (waves.empty()) return;
    OutputWriter& out = ctx_.out;
    out.OutputLabelCR("WAVE_TAB");
    for (const Wave& w : waves) {
        if (w.count <= 0) continue;
        out.OutputLabel(w.name);
        out.write(strprintf("\t\t\t\t\t;%d\n", w.number));
        for (int32_t v : w.values) {
            out.write(strprintf("\t.db\t\t$%.2x\n", static_cast<unsigned>(v) & 0xFFu));
            out.CountByte();
        }
        out.write(strprintf(";----- end %s ----\n", w.name.c_str()));
    }
    out.write(";-----end WAVE_TAB -----\n\n");
}

void Instruments::DumpWaveTab() {
    OutputWriter& out = ctx_.out;
    if (waves.empty()) {
        zeroEquate("WAVE_BASE");
        out.OutputLabel("N_WAVES");
        out.write("\t\t=\t\t0\n");
        return;
    }
    const Wave* first = firstWaveWithData();
    if (first != nullptr) {
        out.OutputLabel("WAVE_BASE");
        out.write("\t\t=\t\t" + out.prefixed(first->name) + "\n");
    } else {
        zeroEquate("WAVE_BASE"); // waves declared, none with data
    }
    for (const Wave& w : waves)
        if (w.count > 0) out.OutputReference(w.name);
    out.OutputLabel("N_WAVES");
    out.write(strprintf("\t\t\t=\t\t%d\n", static_cast<int>(waves.size())));
}

template <size_t N>
void Instruments::dumpValueTable(const std::vector<ValueList<N>>& list, const char* label,
                                 const char* numberFmt, const char* closing) {
    if (list.empty()) return;
    OutputWriter& out = ctx_.out;
    out.OutputLabelCR(label);
    for (const ValueList<N>& t : list) {
        if (t.count <= 0) continue;
        out.OutputLabel(t.name);
        out.write(strprintf(numberFmt, t.number));
        for (int32_t i = 0; i < t.count; ++i)
            dataByte(t.values[static_cast<size_t>(i)]);
        dataByte(0x80);
        out.write(strprintf(";----- end %s ----\n", t.name.c_str()));
    }
    out.write(closing);
}

template <class List, class Listed>
void Instruments::writeIndex(const List& list, Listed listed, const char* label,
                             const char* closing, bool blankLineWhenEmpty) {
    OutputWriter& out = ctx_.out;
    if (list.empty()) {
        if (blankLineWhenEmpty) out.write("\n");
        zeroEquate(label);
        return;
    }
    out.OutputLabelCR(label);
    for (const auto& record : list)
        if (listed(record)) out.OutputReference(record.name);
    out.write(closing);
}

void Instruments::zeroEquate(const char* label) {
    ctx_.out.OutputLabel(label);
    ctx_.out.write("\t\t=\t\t$0000\n");
}

void Instruments::DumpModu() {
    dumpValueTable(modus, "MODU_TAB", "\t\t\t\t\t;%d\n", ";----end MODU_TAB----\n\n");
}

void Instruments::DumpPitch() {
    dumpValueTable(pitches, "PITCH_TAB", "\t\t\t\t; %d\n", ";----end PITCH_TAB----\n\n");
}

namespace {

// Waves, modulation tables and pitch envelopes without data have no place in their tables.
constexpr auto hasData = [](const auto& record) { return record.count > 0; };
constexpr auto always = [](const auto&) { return true; };

} // namespace

void Instruments::DumpModuIndex() {
    writeIndex(modus, hasData, "MODU_IX", ";----end MODU_IX----\n\n", false);
}

void Instruments::DumpPitchIndex() {
    writeIndex(pitches, hasData, "PITCH_IX", ";----end PITCH_IX----\n\n", true);
}

// Every volume envelope has its place in FREQ_IX, with or without data.
void Instruments::dumpFreqIndex() {
    writeIndex(freqs, always, "FREQ_IX", ";----END FREQ_IX----\n\n", false);
}

} // namespace plinkfold
