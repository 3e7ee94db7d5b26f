// The .ENVELOPE section, the block reader shared by every instrument kind, the header
// hand-over and the Add operations.
#include "base/chars.h"
#include "input/header.h"
#include "instruments/instrument_sections.h"

namespace plinkfold {

// What differs in the console output of one kind of block; ProcessBlock supplies the reading they
// share. Each kind keeps one static instance beside its two parse methods.
struct InstrumentSections::BlockWords {
    const char* start;
    // Passed to Progress with both the title and the echoed header line.
    bool startEvenWhenSilent;
    const char* failure;
    // Data lines are echoed only when this is set and the run is verbose as well.
    bool echoData;
};

namespace {

// Shared by the kinds that keep their records in a list. The name and number defaults are
// independent: a missing name advances only nextName and a negative number only nextNumber, so a
// named block without a number still takes the next number. The new record goes to the end of the
// list, where the data parsers look for it through back().
template <class Record>
int AddRecord(Reporter& report, std::vector<Record>& list, KindCounter& counter,
              const char* nameFmt, const char* traceFmt, const std::optional<std::string>& name,
              int32_t number) {
    Record r;
    r.name = name ? *name : Strprintf(nameFmt, counter.nextName++);
    r.at = report.LineStart();
    r.number = number < 0 ? counter.nextNumber++ : number;
    // Traced before the push, because the move below may empty the name.
    report.Trace(traceFmt, r.number, r.name.c_str());
    list.push_back(std::move(r));
    return 1;
}

} // namespace

void InstrumentSections::Unrecognized(int c, std::string_view commands, const char* one,
                                      const char* many) {
    // The run ends at a character the caller has a command for, which TakeRun pushes back. With
    // the commands "RrLlDd", "xyzR5" is reported once as "xyz", 3 characters, and R is then read
    // as a command.
    std::string run = in_.TakeRun(c, [commands](int next) {
        return commands.find(static_cast<char>(next)) == std::string_view::npos;
    });
    if (run.size() == 1) {
        report_.Error(one, c);
    } else {
        report_.Error(many, SourceReader::ShownRun(run).c_str(), run.size());
    }
}

bool InstrumentSections::IsDataLine() const {
    // The end flag goes in with the text because the line is empty at the end of input, and the
    // text alone could not tell that from an empty line.
    return ClassifyLine(in_.AtEOF(), in_.LineText()) == kDataLine;
}

// Takes a character already read and hands back the first one that is no blank, which is then
// consumed: a caller that wants a number parser to see it must push it back.
int InstrumentSections::SkipBlanks(int c) {
    while (c != -1 && IsWs(c))
        c = in_.NextInputChar();
    return c;
}

// Expects the section's own header as the current line and steps past it. From then on each block
// reader stops with the first line that is not its data as the current line, so the loop only
// classifies and never reads a line itself. On success the line that ended the section is left
// current for the caller.
int InstrumentSections::ProcessEnvelope() {
    report_.Progress("Processing Envelope Section:");
    report_.Progress(in_.DumpLine());
    in_.ReadNextLine();
    for (;;) {
        if (in_.AtEOF()) {
            if (!report_.Silent()) report_.Trace("Envelope: Hit EOF");
            return 1;
        }
        struct Block {
            int code;
            const char* trace;
            int (InstrumentSections::*reader)();
            const char* failure;
        };
        // Binds each line kind to its reader, so a new kind of block needs a row here and also a
        // place in the test that ends the loop.
        static constexpr Block blocks[] = {
            {kAdsrLine, "Frequency Line", &InstrumentSections::ProcessFreq,
             "Error Processing Frequency Data"},
            {kModLine, "Modulation Line", &InstrumentSections::ProcessModu,
             "Error Processing Modulation Data"},
            {kPitchLine, "Pitch Line", &InstrumentSections::ProcessPitchBlock,
             "Error Processing Pitch Data"},
        };
        int code = ClassifyLine(false, in_.LineText());
        const Block* block = nullptr;
        for (const Block& b : blocks)
            if (b.code == code) block = &b;
        if (block == nullptr) {
            // Nothing is read after this, so the test below sees the same line, finds none of the
            // three kinds and ends the section with 1. The line stays current.
            report_.LineError("Unrecognized Envelope Section:");
            report_.LineError(in_.DumpLine());
        } else {
            report_.Trace(block->trace);
            if (report_.Verbose()) report_.Trace(in_.DumpLine());
            if (!(this->*block->reader)()) {
                report_.LineError(block->failure);
                // A failed block gives up the rest of the section, and the current line is still
                // the one that failed.
                return 0;
            }
        }
        code = ClassifyLine(in_.AtEOF(), in_.LineText());
        if (code != kAdsrLine && code != kModLine && code != kPitchLine) return 1;
    }
}

// Runs one block from its header line to the first line that is not data. The header must be
// parsed before the first ReadNextLine, since that call replaces the line the header parser looks
// at. The data parser is called once per line and must leave the line change to this loop.
int InstrumentSections::ProcessBlock(const BlockWords& w, int (InstrumentSections::*parseHeader)(),
                                     int (InstrumentSections::*parseData)()) {
    report_.Progress(w.start, w.startEvenWhenSilent);
    report_.Progress(in_.DumpLine(), w.startEvenWhenSilent);
    (this->*parseHeader)();
    in_.ReadNextLine();
    while (IsDataLine()) {
        if (w.echoData && report_.Verbose()) report_.Trace(in_.DumpLine());
        if (!(this->*parseData)()) {
            report_.LineError(w.failure);
            return 0;
        }
        in_.ReadNextLine();
    }
    return 1;
}

int InstrumentSections::ProcessWave() {
    static const BlockWords w{"Processing Wave Section:", false, "Error Processing Wave Data",
                              false};
    return ProcessBlock(w, &InstrumentSections::ParseWaveLine,
                        &InstrumentSections::ProcessWaveData);
}

int InstrumentSections::ProcessFreq() {
    static const BlockWords w{"Processing ADSR Section: ", true, "Error Processing Frequency Data",
                              true};
    return ProcessBlock(w, &InstrumentSections::ParseFreqLine,
                        &InstrumentSections::ProcessFreqData);
}

int InstrumentSections::ProcessModu() {
    static const BlockWords w{"Processing Modulation Section:", false,
                              "Error Processing Modulation Data", false};
    return ProcessBlock(w, &InstrumentSections::ParseModuLine,
                        &InstrumentSections::ProcessModuData);
}

int InstrumentSections::ProcessPitchBlock() {
    static const BlockWords w{"Processing Pitch Section:", true, "Error Processing Pitch Data",
                              false};
    return ProcessBlock(w, &InstrumentSections::ParsePitchLine,
                        &InstrumentSections::ProcessPitchData);
}

int InstrumentSections::ProcessPerc() {
    // The start line keeps its misspelling: scripts that read the console know it so.
    static const BlockWords w{"Processing Pecussion Section:", false,
                              "Error Processing Percussion Data", true};
    return ProcessBlock(w, &InstrumentSections::ParsePercLine,
                        &InstrumentSections::ProcessPercData);
}

namespace {

// Parses the current header line of the keyword and hands it to the owner; the trace
// (when given) shows the name and number as read on the line.
template <class Add>
int HandOver(const SourceReader& in, Reporter& report, Keyword k, const char* traceFmt, Add add) {
    auto h = ParseHeader(in.LineText(), k);
    if (!h) {
        // LineText() ends at the first zero byte or at the end of line_, so %s on its data()
        // prints exactly the view.
        report.LineError("Token Mismatch! (expecting %s, got %s)", KeywordText(k).data(),
                         in.LineText().data());
        return 0;
    }
    add(h->name, h->number);
    if (traceFmt != nullptr)
        report.Trace(traceFmt, h->name ? h->name->c_str() : "(null)", h->number);
    return 1;
}

} // namespace

int InstrumentSections::ParseWaveLine() {
    return HandOver(in_, report_, Keyword::Wave, nullptr,
                    [this](const auto& n, int32_t num) { return AddWave(n, num); });
}

int InstrumentSections::ParseFreqLine() {
    return HandOver(in_, report_, Keyword::Adsr, "Freq Line Says: [%s], %d",
                    [this](const auto& n, int32_t num) { return AddFreq(n, num); });
}

int InstrumentSections::ParseModuLine() {
    return HandOver(in_, report_, Keyword::Mod, "Modulation Line Says: [%s], %d",
                    [this](const auto& n, int32_t num) { return AddModu(n, num); });
}

int InstrumentSections::ParsePitchLine() {
    return HandOver(in_, report_, Keyword::Pitch, "Pitch Line Says: [%s], %d",
                    [this](const auto& n, int32_t num) { return AddPitch(n, num); });
}

int InstrumentSections::ParsePercLine() {
    return HandOver(in_, report_, Keyword::Perc, "Perc Line Says: [%s], %d",
                    [this](const auto& n, int32_t num) { return AddPerc(n, num); });
}

// The precision in the format pads the counter to three digits: 7 gives Wave007, while 1000 gives
// Wave1000 uncut.
int InstrumentSections::AddWave(const std::optional<std::string>& name, int32_t number) {
    return AddRecord(report_, inst_.waves, counters_.wave, "Wave%.3d", "Adding Wave %d [%s]", name,
                     number);
}

int InstrumentSections::AddFreq(const std::optional<std::string>& name, int32_t number) {
    return AddRecord(report_, inst_.freqs, counters_.freq, "Freq%.3d", "Adding Frequency %d [%s]",
                     name, number);
}

int InstrumentSections::AddModu(const std::optional<std::string>& name, int32_t number) {
    return AddRecord(report_, inst_.modus, counters_.modu, "Mod%.3d", "Adding Modulation %d [%s]",
                     name, number);
}

int InstrumentSections::AddPitch(const std::optional<std::string>& name, int32_t number) {
    return AddRecord(report_, inst_.pitches, counters_.pitch, "Pitch%.3d", "Adding Pitch %d [%s]",
                     name, number);
}

int InstrumentSections::AddPerc(const std::optional<std::string>& name, int32_t number) {
    // There is one drum table, not a list, so AddRecord does not fit. A second one is refused
    // before either counter moves, and the first table stays in place.
    if (inst_.DrumTable) {
        report_.LineError("Error: Already Have Drum Table!");
        return 0;
    }
    auto p = std::make_unique<Perc>();
    KindCounter& counter = counters_.perc;
    p->name = name ? *name : Strprintf("Perc%.3d", counter.nextName++);
    p->number = number < 0 ? counter.nextNumber++ : number;
    inst_.DrumTable = std::move(p);
    report_.Trace("Added Drum Table.");
    return 1;
}

// Searches in the order the waves were added; null when none holds data. The pointer goes into the
// vector, so adding another wave can invalidate it.
const Wave* Instruments::FirstWaveWithData() const {
    for (const Wave& w : waves)
        if (w.HasData()) return &w;
    return nullptr;
}

} // namespace plinkfold
