// What every part of a compile run reaches: the settings, the run-wide counters, the
// console, the source reader and the output writer.
#pragma once

#include <string_view>

#include "driver/settings.h"
#include "input/source_reader.h"
#include "output/console.h"
#include "output/writer.h"

namespace plinkfold {

struct Context {
    const Settings& settings;
    Counters& counters;
    Console& console;
    SourceReader& in;
    OutputWriter& out;

    bool verbose() const { return settings.verbose; }
    bool silent() const { return settings.silent; }

    // Messages quoted without a line end get one added (line), formats carry their own (f).
    void traceLine(std::string_view s) {
        if (verbose()) console.line(MsgKind::Trace, s);
    }
    template <class... A> void tracef(const char* fmt, A... a) {
        if (verbose()) console.text(MsgKind::Trace, strprintf(fmt, a...));
    }
    void error(std::string_view s) { console.line(MsgKind::Error, s); }
    template <class... A> void errorf(const char* fmt, A... a) {
        console.text(MsgKind::Error, strprintf(fmt, a...));
    }
    void lineError(std::string_view s) { console.line(MsgKind::LineError, s); }
    template <class... A> void lineErrorf(const char* fmt, A... a) {
        console.text(MsgKind::LineError, strprintf(fmt, a...));
    }
    // A progress line, left out under -s.
    void progress(std::string_view s) {
        if (!silent()) console.line(MsgKind::Progress, s);
    }
    // A section start line followed by the echoed header line.
    void startMessage(std::string_view s, bool evenWhenSilent = false) {
        if (silent() && !evenWhenSilent) return;
        console.line(MsgKind::Progress, s);
        in.dumpLine(MsgKind::Progress);
    }
};

} // namespace plinkfold
