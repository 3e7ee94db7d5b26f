#include "compile/compile_run.h"

#include "compile/checks.h"
#include "compile/file_names.h"
#include "compile/sections.h"
#include "format/layout.h"
#include "input/source_reader.h"
#include "instruments/instrument_sections.h"
#include "mml/mml.h"
#include "mml/track_sections.h"
#include "output/writer.h"
#include "tables/header_block.h"
#include "tables/init_file.h"
#include "tables/tables.h"

namespace plinkfold {

CompileRun::CompileRun(const Settings& settings, Counters& counters, FileSystem& fs,
                       OutputSink& sink, DiagnosticSink& diagnostics)
    : settings_(settings), counters_(counters), fs_(fs), sink_(sink),
      report_(diagnostics, settings) {}

namespace {

// Why a name cannot stand between the quotes of sngInit.c's .include line, or "".
std::string unfitForInclude(const std::string& name) {
    for (char c : name) {
        if (c == '"') return "it holds a quote";
        if (c == '\\') return "it holds a backslash";
        if (static_cast<unsigned char>(c) < 32 || c == 127) return "it holds a control character";
    }
    return {};
}

} // namespace

int CompileRun::ProcessFile(const std::string& argument) {
    report_.progressText(strprintf("Processing [%s]\n", argument.c_str()));
    outputName_.reset();
    outputName2_.reset();
    try {
        return compile(argument, outputNameFor(argument));
    } catch (const StopCompile& stop) {
        if (stop.reason == StopCompile::Reason::OutputLimit) {
            stopped_ = true;
            return 0;
        }
        report_.runErrorf("Error Processing File [%s]\n", argument.c_str());
        return 0;
    }
}

int CompileRun::compile(const std::string& argument, const std::string& outputName) {
    SourceReader in(fs_, report_);
    in.setBounds(settings_.maxLineBytes, settings_.maxSourceBytes);
    report_.setSource(&in);
    struct Finish {
        CompileRun& run;
        SourceReader& in;
        ~Finish() {
            run.report_.setSource(nullptr);
            run.filesRead_ = in.filesRead();
        }
    } finish{*this, in};

    if (!in.open(argument)) {
        report_.runErrorf("Error Opening %s\n", argument.c_str());
        report_.note(in.openError());
        return 0;
    }
    in.ClearPushback();
    in.ReadNextLine();
    if (in.AtEOF()) {
        if (in.readFailed()) return 0;
        report_.tracef("File [%s] Empty\n", argument.c_str());
        return 1;
    }
    if (!settings_.header) {
        if (std::string why = unfitForInclude(outputName); !why.empty()) {
            report_.runErrorf("Error: Output [%s] cannot stand in the .include line of %s: %s\n",
                              printable(outputName).c_str(),
                              std::string(format::kInitFileName).c_str(), why.c_str());
            return 0;
        }
    }
    sink_.protect(argument);
    OutputWriter out(sink_, report_, settings_.header ? settings_.labelPrefix : std::nullopt);
    if (!out.open(outputName)) return 0;
    if (keepOrigins_) out.keepOrigins(&in);
    struct KeepOrigins {
        CompileRun& run;
        OutputWriter& out;
        ~KeepOrigins() {
            if (run.keepOrigins_) run.origins_ = out.takeOrigins();
        }
    } keep{*this, out};

    Song song;
    Instruments inst;
    MmlCompiler mml(in, out, song, report_);
    TrackSections tracks(in, out, song, mml, report_, counters_);
    InstrumentSections instruments(in, inst, report_, counters_);

    const bool namesFit = checkPrefix(settings_, report_);
    if (settings_.header) OutputHeader(out);
    const bool sectionsOk = ProcessSections(in, report_, tracks, instruments) != 0;
    checkSong(song, inst, settings_, in.filesRead(), namesFit, report_);
    if (!sectionsOk || in.readFailed()) {
        report_.runErrorf("Error Processing File [%s]\n", in.inputName().c_str());
        return 0;
    }
    // -Werror: every warning, and every message about a value the compile replaced or
    // skipped, fails the file.
    if (settings_.warningsAreErrors && report_.problems() > 0) {
        report_.runError("Error: Warnings are errors (-Werror)");
        report_.runErrorf("Error Processing File [%s]\n", argument.c_str());
        return 0;
    }
    TableWriter(out, song, inst, report_, settings_.header).writeAll();
    out.close();
    if (!settings_.header) writeInitFile(song, inst, out);
    // Nothing is put into place before the whole run has succeeded, and nothing the run read
    // is replaced.
    for (const std::string& read : in.filesRead())
        sink_.protect(read);
    switch (sink_.commit()) {
    case CommitResult::Committed:
        break;
    case CommitResult::WouldOverwriteInput:
        report_.runErrorf("Error: Output [%s] would overwrite the input\n",
                          sink_.failedName().c_str());
        throw StopCompile{StopCompile::Reason::FileFailed};
    case CommitResult::Failed:
        report_.runErrorf("Error Writing [%s]\n", sink_.failedName().c_str());
        report_.note(sink_.reason());
        throw StopCompile{StopCompile::Reason::FileFailed};
    }
    in.close();
    outputName_ = out.outputName();
    outputName2_ = out.outputName2();
    return 1;
}

void CompileRun::writeInitFile(const Song& song, const Instruments& inst, const OutputWriter& out) {
    std::string text =
        Gen(song, inst, out.outputName(), out.outputName2(), settings_.bank, report_);
    std::string name(format::kInitFileName);
    switch (sink_.open(name)) {
    case OpenResult::Opened:
        break;
    case OpenResult::WouldOverwriteInput:
        report_.runErrorf("Error: Output [%s] would overwrite the input\n", name.c_str());
        throw StopCompile{StopCompile::Reason::FileFailed};
    case OpenResult::Failed:
        report_.runError("Error Opening sngInit.c");
        report_.note(sink_.reason());
        throw StopCompile{StopCompile::Reason::FileFailed};
    }
    if (!sink_.write(text) || !sink_.close()) {
        report_.runErrorf("Error Writing [%s]\n", name.c_str());
        report_.note(sink_.reason());
        throw StopCompile{StopCompile::Reason::FileFailed};
    }
}

CompiledSource compileToMemory(const std::string& path, FileSystem& fs, const Settings& settings,
                               DiagnosticSink& diagnostics) {
    CompiledSource out;
    Counters counters;
    CompileRun run(settings, counters, fs, out.files, diagnostics);
    run.keepOrigins();
    out.compiled = run.ProcessFile(path) == 1;
    out.origins = run.takeOrigins();
    out.filesRead = run.filesRead();
    out.stopped = run.stopped();
    if (out.compiled) {
        out.asmName = run.outputName();
        out.asm2Name = run.outputName2();
    }
    return out;
}

} // namespace plinkfold
