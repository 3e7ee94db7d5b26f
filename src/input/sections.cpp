/*
 * Walks the input from one section marker to the next and hands each section to the song or the
 * instruments. The keyword of the current line picks a table row, whose reader runs until it
 * returns; the loop then looks at the line that is current. Errors are reported and the walk goes
 * on.
 */
#include "input/sections.h"

#include "input/header.h"
#include "instruments/instruments.h"
#include "song/song.h"

namespace plinkfold {

int ProcessSections(Context& ctx, Song& song, Instruments& inst) {
    struct Section {
        Keyword keyword;
        const char* trace;
        int (*reader)(Song&, Instruments&);
        const char* failure;
    };
    static const Section sections[] = {
        {Keyword::Track, "Track Line", [](Song& s, Instruments&) { return s.ProcessTrack(); },
         "Error Parsing Track Section"},
        {Keyword::SubTrack, "SubTrack Line",
         [](Song& s, Instruments&) { return s.ProcessSubTrack(); },
         "Error Parsing SubTrack Section"},
        {Keyword::Wave, "Wave Line", [](Song&, Instruments& i) { return i.ProcessWave(); },
         "Error Processing Wave Data"},
        {Keyword::Perc, "Percussion Line", [](Song&, Instruments& i) { return i.ProcessPerc(); },
         "Error Processing Percussion Data"},
        {Keyword::Envelope, "Envelope Line",
         [](Song&, Instruments& i) { return i.ProcessEnvelope(); }, "Error Parsing Envelope Data"},
    };
    // Once 0 it stays 0: one stray line or failed section decides the result, though later
    // sections are still read.
    int result = 1;
    while (!ctx.in.AtEOF()) {
        const Section* found = nullptr;
        for (const Section& s : sections) {
            if (hasKeyword(ctx.in.lineText(), s.keyword)) {
                found = &s;
                break;
            }
        }
        if (found == nullptr) {
            ctx.lineError("Missing Section Marker : Ignoring line");
            ctx.in.ReadNextLine();
            result = 0;
            continue;
        }
        ctx.traceLine(found->trace);
        if (ctx.verbose()) ctx.in.dumpLine();
        // The loop does not step over the marker, so the reader must move the input on, even when
        // it fails, or the same line would be picked again.
        if (found->reader(song, inst) == 0) {
            ctx.lineError(found->failure);
            result = 0;
        }
    }
    return result;
}

} // namespace plinkfold
