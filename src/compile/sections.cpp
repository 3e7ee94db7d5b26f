/*
 * Walks the source to its end, matching the current line against a table of section keywords and
 * handing control to the reader that goes with the match. The loop and the readers share the
 * position in the input: a reader starts on its header line and has to move past it, since the
 * loop itself advances only over lines that match no keyword. A failure is noted and the walk goes
 * on, so one pass can report errors from several sections.
 */
#include "compile/sections.h"

#include "input/header.h"
#include "instruments/instrument_sections.h"
#include "mml/track_sections.h"

namespace plinkfold {

int ProcessSections(SourceReader& in, Reporter& report, TrackSections& tracks,
                    InstrumentSections& instruments) {
    struct Section {
        Keyword keyword;
        const char* trace;
        int (*reader)(TrackSections&, InstrumentSections&);
        const char* failure;
    };
    // Searched in order, and the first match wins. Captureless lambdas convert to plain function
    // pointers, which gives the readers of two classes one signature.
    static const Section sections[] = {
        {Keyword::Track, "Track Line",
         [](TrackSections& t, InstrumentSections&) { return t.ProcessTrack(); },
         "Error Parsing Track Section"},
        {Keyword::SubTrack, "SubTrack Line",
         [](TrackSections& t, InstrumentSections&) { return t.ProcessSubTrack(); },
         "Error Parsing SubTrack Section"},
        {Keyword::Wave, "Wave Line",
         [](TrackSections&, InstrumentSections& i) { return i.ProcessWave(); },
         "Error Processing Wave Data"},
        {Keyword::Perc, "Percussion Line",
         [](TrackSections&, InstrumentSections& i) { return i.ProcessPerc(); },
         "Error Processing Percussion Data"},
        {Keyword::Envelope, "Envelope Line",
         [](TrackSections&, InstrumentSections& i) { return i.ProcessEnvelope(); },
         "Error Parsing Envelope Data"},
    };
    int result = 1;
    while (!in.AtEOF()) {
        const Section* found = nullptr;
        for (const Section& s : sections) {
            if (HasKeyword(in.LineText(), s.keyword)) {
                found = &s;
                break;
            }
        }
        if (found == nullptr) {
            // A block header that stands where no .ENVELOPE section is open.
            int code = ClassifyLine(false, in.LineText());
            if (code == kAdsrLine || code == kModLine || code == kPitchLine)
                report.WarnAtLine(Warning::UnknownSection,
                                  "An .ADSR, .MOD or .PITCH block must follow an .ENVELOPE line "
                                  "(or another such block)");
            report.LineError("Missing Section Marker : Ignoring line");
            // No reader takes this line, so it has to be consumed here; otherwise the loop would
            // meet it again without end.
            in.ReadNextLine();
            result = 0;
            continue;
        }
        report.Trace(found->trace);
        if (report.Verbose()) report.Trace(in.DumpLine());
        if (found->reader(tracks, instruments) == 0) {
            report.LineError(found->failure);
            result = 0;
        }
    }
    return result;
}

} // namespace plinkfold
