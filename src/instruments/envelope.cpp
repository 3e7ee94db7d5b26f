// The .ENVELOPE section, the block reader shared by every instrument kind, the header
// hand-over and the Add operations.
#include "input/chars.h"
#include "input/header.h"
#include "instruments/instruments.h"

namespace plinkfold {

struct Instruments::BlockWords {
    const char* start;
    bool startEvenWhenSilent;
    const char* failure;
    bool echoData;
};

namespace {

bool isDataLine(Context& ctx) {
    return classifyLine(ctx.in.AtEOF(), ctx.in.lineText()) == kDataLine;
}

template <class Record>
int addRecord(Context& ctx, std::vector<Record>& list, KindCounter& counter, const char* nameFmt,
              const char* traceFmt, const std::optional<std::string>& name, int32_t number) {
    Record r;
    r.name = name ? *name : strprintf(nameFmt, counter.nextName++);
    r.number = number < 0 ? counter.nextNumber++ : number;
    ctx.tracef(traceFmt, r.number, r.name.c_str());
    list.push_back(std::move(r));
    return 1;
}

} // namespace

void Instruments::dataByte(int value) {
    ctx_.out.write(strprintf("\t.db\t$%.2x\n", static_cast<unsigned>(value) & 0xFFu));
    ctx_.out.CountByte();
}

int Instruments::skipBlanks(int c) {
    while (c != -1 && isWS(c))
        c = ctx_.in.NextInputChar();
    return c;
}

int Instruments::ProcessEnvelope() {
    ctx_.startMessage("Processing Envelope Section:");
    ctx_.in.ReadNextLine();
    for (;;) {
        if (ctx_.in.AtEOF()) {
            if (!ctx_.silent()) ctx_.traceLine("Envelope: Hit EOF");
            return 1;
        }
        struct Block {
            int code;
            const char* trace;
            int (Instruments::*reader)();
            const char* failure;
        };
        static constexpr Block blocks[] = {
            {kAdsrLine, "Frequency Line", &Instruments::ProcessFreq,
             "Error Processing Frequency Data"},
            {kModLine, "Modulation Line", &Instruments::ProcessModu,
             "Error Processing Modulation Data"},
            {kPitchLine, "Pitch Line", &Instruments::ProcessPitchBlock,
             "Error Processing Pitch Data"},
        };
        int code = classifyLine(false, ctx_.in.lineText());
        const Block* block = nullptr;
        for (const Block& b : blocks)
            if (b.code == code) block = &b;
        if (block == nullptr) {
            ctx_.lineError("Unrecognized Envelope Section:");
            ctx_.in.dumpLine(MsgKind::LineError);
        } else {
            ctx_.traceLine(block->trace);
            if (ctx_.verbose()) ctx_.in.dumpLine();
            if (!(this->*block->reader)()) {
                ctx_.lineError(block->failure);
                return 0;
            }
        }
        code = classifyLine(ctx_.in.AtEOF(), ctx_.in.lineText());
        if (code != kAdsrLine && code != kModLine && code != kPitchLine) return 1;
    }
}

int Instruments::processBlock(const BlockWords& w, int (Instruments::*parseHeader)(),
                              int (Instruments::*parseData)()) {
    ctx_.startMessage(w.start, w.startEvenWhenSilent);
    (this->*parseHeader)();
    ctx_.in.ReadNextLine();
    while (isDataLine(ctx_)) {
        if (w.echoData && ctx_.verbose()) ctx_.in.dumpLine();
        if (!(this->*parseData)()) {
            ctx_.lineError(w.failure);
            return 0;
        }
        ctx_.in.ReadNextLine();
    }
    return 1;
}

int Instruments::ProcessWave() {
    static const BlockWords w{"Processing Wave Section:", false, "Error Processing Wave Data",
                              false};
    return processBlock(w, &Instruments::parseWaveLine, &Instruments::ProcessWaveData);
}

int Instruments::ProcessFreq() {
    static const BlockWords w{"Processing ADSR Section: ", true, "Error Processing Frequency Data",
                              true};
    return processBlock(w, &Instruments::parseFreqLine, &Instruments::ProcessFreqData);
}

int Instruments::ProcessModu() {
    static const BlockWords w{"Processing Modulation Section:", false,
                              "Error Processing Modulation Data", false};
    return processBlock(w, &Instruments::parseModuLine, &Instruments::ProcessModuData);
}

int Instruments::ProcessPitchBlock() {
    static const BlockWords w{"Processing Pitch Section:", true, "Error Processing Pitch Data",
                              false};
    return processBlock(w, &Instruments::parsePitchLine, &Instruments::ProcessPitchData);
}

int Instruments::ProcessPerc() {
    static const BlockWords w{"Processing Pecussion Section:", false,
                              "Error Processing Percussion Data", true};
    return processBlock(w, &Instruments::parsePercLine, &Instruments::ProcessPercData);
}

namespace {

// Parses the current header line of the keyword and hands it to the owner; the trace
// (when given) shows the name and number as read on the line.
template <class Add> int handOver(Context& ctx, Keyword k, const char* traceFmt, Add add) {
    auto h = parseHeader(ctx.in.lineText(), k);
    if (!h) {
        ctx.lineErrorf("Token Mismatch! (expecting %s, got %s)\n", keywordText(k).data(),
                       ctx.in.lineText().data());
        return 0;
    }
    add(h->name, h->number);
    if (traceFmt != nullptr) ctx.tracef(traceFmt, h->name ? h->name->c_str() : "(null)", h->number);
    return 1;
}

} // namespace

int Instruments::parseWaveLine() {
    return handOver(ctx_, Keyword::Wave, nullptr,
                    [this](const auto& n, int32_t num) { return AddWave(n, num); });
}

int Instruments::parseFreqLine() {
    return handOver(ctx_, Keyword::Adsr, "Freq Line Says: [%s], %d\n",
                    [this](const auto& n, int32_t num) { return AddFreq(n, num); });
}

int Instruments::parseModuLine() {
    return handOver(ctx_, Keyword::Mod, "Modulation Line Says: [%s], %d\n",
                    [this](const auto& n, int32_t num) { return AddModu(n, num); });
}

int Instruments::parsePitchLine() {
    return handOver(ctx_, Keyword::Pitch, "Pitch Line Says: [%s], %d\n",
                    [this](const auto& n, int32_t num) { return AddPitch(n, num); });
}

int Instruments::parsePercLine() {
    return handOver(ctx_, Keyword::Perc, "Perc Line Says: [%s], %d\n",
                    [this](const auto& n, int32_t num) { return AddPerc(n, num); });
}

int Instruments::AddWave(const std::optional<std::string>& name, int32_t number) {
    return addRecord(ctx_, waves, ctx_.counters.wave, "Wave%.3d", "Adding Wave %d [%s]\n", name,
                     number);
}

int Instruments::AddFreq(const std::optional<std::string>& name, int32_t number) {
    return addRecord(ctx_, freqs, ctx_.counters.freq, "Freq%.3d", "Adding Frequency %d [%s]\n",
                     name, number);
}

int Instruments::AddModu(const std::optional<std::string>& name, int32_t number) {
    return addRecord(ctx_, modus, ctx_.counters.modu, "Mod%.3d", "Adding Modulation %d [%s]\n",
                     name, number);
}

int Instruments::AddPitch(const std::optional<std::string>& name, int32_t number) {
    return addRecord(ctx_, pitches, ctx_.counters.pitch, "Pitch%.3d", "Adding Pitch %d [%s]\n",
                     name, number);
}

int Instruments::AddPerc(const std::optional<std::string>& name, int32_t number) {
    if (DrumTable) {
        ctx_.lineError("Error: Already Have Drum Table!");
        return 0;
    }
    auto p = std::make_unique<Perc>();
    KindCounter& counter = ctx_.counters.perc;
    p->name = name ? *name : strprintf("Perc%.3d", counter.nextName++);
    p->number = number < 0 ? counter.nextNumber++ : number;
    DrumTable = std::move(p);
    ctx_.traceLine("Added Drum Table.");
    return 1;
}

} // namespace plinkfold
