/*
 * Takes one source file from opening to committed output. ProcessFile clears the results of the
 * run before, calls Compile and turns a StopCompile thrown below it into a 0. Compile has the
 * section readers fill the song and the instruments, checks them, and only then writes the tables,
 * takes the image from the writer, adds the init tables to it and commits the sink. The output
 * names are set last, so the names, image and bars count only after a return of 1, while the files
 * read and the stopped flag hold after a failure too.
 */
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
      report_(diagnostics, settings.verbose, settings.silent, settings.messageLimit,
              settings.warnings, settings.noWarnings) {}

namespace {

// Why a name cannot stand between the quotes of sngInit.c's .include line, or "".
std::string UnfitForInclude(const std::string& name) {
    for (char c : name) {
        if (c == '"') return "it holds a quote";
        if (c == '\\') return "it holds a backslash";
        // The cast matters where plain char is signed: a byte of 128 or more, as in a UTF-8 name,
        // would be negative there and pass for a control character.
        if (static_cast<unsigned char>(c) < 32 || c == 127) return "it holds a control character";
    }
    return {};
}

} // namespace

int CompileRun::ProcessFile(const std::string& argument) {
    report_.Progress(Strprintf("Processing [%s]", argument.c_str()));
    outputName_.reset();
    outputName2_.reset();
    image_ = {};
    bars_.clear();
    try {
        return Compile(argument, OutputNameFor(argument));
    } catch (const StopCompile& stop) {
        // Passing the size limit gets no line about a failed file; the caller tells it from other
        // failures by Stopped().
        if (stop.reason == StopCompile::Reason::OutputLimit) {
            stopped_ = true;
            return 0;
        }
        report_.FileFailed(Strprintf("Error Processing File [%s]", argument.c_str()));
        return 0;
    }
}

int CompileRun::Compile(const std::string& argument, const std::string& outputName) {
    SourceReader in(fs_, report_);
    in.SetBounds(settings_.maxLineBytes, settings_.maxSourceBytes);
    in.SetWorkBounds(settings_.maxReadBytes, settings_.maxIncludeFiles);
    report_.SetSource(&in);
    // Its destructor runs on each way out, exceptions included. The reporter must not keep a
    // pointer to the local reader, and the list of files read is wanted after a failure too. Being
    // declared after the reader, it is destroyed first, while the reader still exists.
    struct Finish {
        CompileRun& run;
        SourceReader& in;
        ~Finish() {
            run.report_.SetSource(nullptr);
            run.filesRead_ = in.FilesRead();
        }
    } finish{*this, in};

    if (!in.Open(argument)) {
        report_.RunError("Error Opening %s", argument.c_str());
        report_.Note(in.OpenError());
        return 0;
    }
    in.ClearPushback();
    in.ReadNextLine();
    if (in.AtEOF()) {
        if (report_.LimitPassed())
            report_.FileFailed(Strprintf("Error Processing File [%s]", argument.c_str()));
        // A failed read or include can also leave the reader at its end, so this is asked before
        // the source is taken for an empty one, which compiles with no output.
        if (in.ReadFailed() || in.IncludeFailed()) return 0;
        report_.Trace("File [%s] Empty", argument.c_str());
        return 1;
    }
    // The output name is quoted in sngInit.c only, so with -h any of these characters may stand in
    // it.
    if (!settings_.header) {
        if (std::string why = UnfitForInclude(outputName); !why.empty()) {
            report_.RunError("Error: Output [%s] cannot stand in the .include line of %s: %s",
                             Printable(outputName).c_str(),
                             std::string(format::kInitFileName).c_str(), why.c_str());
            return 0;
        }
    }
    // Done before the writer opens its output, because the two names can be the same: the argument
    // song.asm gives the output song.asm. The includes are known only after reading and are
    // protected before the commit.
    sink_.Protect(argument);
    OutputWriter out(sink_, report_, settings_.header ? settings_.labelPrefix : std::nullopt,
                     settings_.bank);
    out.SetKeepStatements(keepStatements_);
    out.SetStatementSink(statements_);
    if (!out.Open(outputName)) return 0;
    out.SetSource(&in);

    Song song;
    Instruments inst;
    MmlCompiler mml(in, out, song, report_);
    TrackSections tracks(in, out, song, mml, report_, counters_);
    InstrumentSections instruments(in, inst, report_, counters_);

    const bool namesFit = CheckPrefix(settings_, report_);
    if (settings_.header) OutputHeader(out);
    const bool sectionsOk = ProcessSections(in, report_, tracks, instruments) != 0;
    // Stands before the failure test so that a file with bad sections still gets these warnings,
    // and before the -Werror test so that they count there.
    CheckSong(song, inst, settings_, in.FilesRead(), namesFit, report_);
    // A song without the files it includes is not the song: a missing include fails it.
    if (!sectionsOk || in.ReadFailed() || in.IncludeFailed()) {
        // Past the error limit the run stops where it stands, and the line names the argument.
        report_.FileFailed(Strprintf("Error Processing File [%s]", report_.LimitPassed()
                                                                       ? argument.c_str()
                                                                       : in.InputName().c_str()));
        return 0;
    }
    // -Werror: every warning, and every message about a value the compile replaced or
    // skipped, fails the file; -Werror=NAME: the warning NAME does.
    if (auto option = report_.WarningsAreErrors()) {
        report_.RunError("Error: Warnings are errors (%s)", option->c_str());
        report_.FileFailed(Strprintf("Error Processing File [%s]", argument.c_str()));
        return 0;
    }
    // The tables need the whole song and its instruments, so they come after every section has
    // been read and checked.
    TableWriter(out, song, inst, report_, settings_.header).WriteAll();
    out.Close();
    image_ = out.TakeImage();
    for (const Track& t : song.MMLTracks) {
        TrackBars& bars = bars_.emplace_back();
        // Index 0 is unused. A channel the track lacks keeps an empty list, and each track gets
        // its entry in bars_, so the positions match those in song.MMLTracks.
        for (size_t n = 1; n < t.channels.size(); ++n)
            if (t.channels[n])
                for (const BarLine& b : t.channels[n]->bars)
                    bars.channels[n].push_back(b.tick);
    }
    if (!settings_.header) {
        // The init tables go into the image only after it has been taken from the writer, and
        // before WriteInitFile, which renders its text from image_.
        image_.init = InitTablesOf(song, inst, report_);
        WriteInitFile();
    }
    // A song that no longer splits leaves no second file of an earlier run beside its first:
    // the player would take the two for one song.
    if (!out.OutputName2()) sink_.RemoveStale(format::SecondFileName(out.OutputName()));
    // Nothing is put into place before the whole run has succeeded, and nothing the run read
    // is replaced.
    for (const std::string& read : in.FilesRead())
        sink_.Protect(read);
    switch (sink_.Commit()) {
    case CommitResult::Committed:
        break;
    case CommitResult::WouldOverwriteInput:
        report_.RunError("Error: Output [%s] would overwrite the input",
                         sink_.FailedName().c_str());
        // Thrown and not returned, so that ProcessFile adds the line that names the argument.
        throw StopCompile{StopCompile::Reason::FileFailed};
    case CommitResult::Failed:
        report_.RunError("Error Writing [%s]", sink_.FailedName().c_str());
        report_.Note(sink_.Reason());
        throw StopCompile{StopCompile::Reason::FileFailed};
    }
    in.Close();
    // Set only after the commit: a run that failed leaves both names empty, as ProcessFile reset
    // them.
    outputName_ = out.OutputName();
    outputName2_ = out.OutputName2();
    return 1;
}

void CompileRun::WriteInitFile() {
    std::string name = InitFilePath(settings_);
    switch (sink_.Open(name)) {
    case OpenResult::Opened:
        break;
    case OpenResult::WouldOverwriteInput:
        report_.RunError("Error: Output [%s] would overwrite the input", name.c_str());
        throw StopCompile{StopCompile::Reason::FileFailed};
    case OpenResult::Failed:
        report_.RunError("Error Opening %s", name.c_str());
        report_.Note(sink_.Reason());
        throw StopCompile{StopCompile::Reason::FileFailed};
    }
    // A sink that takes no text is spared the rendering but is still closed. When the write fails,
    // Close is not called, and the reason given is that of the write.
    if ((sink_.TakesText() && !sink_.Write(RenderInitFile(image_))) || !sink_.Close()) {
        report_.RunError("Error Writing [%s]", name.c_str());
        report_.Note(sink_.Reason());
        throw StopCompile{StopCompile::Reason::FileFailed};
    }
}

// An empty folder gives the bare name. Otherwise one slash is made sure of: both "out" and "out/"
// give out/sngInit.c.
std::string InitFilePath(const Settings& settings) {
    std::string name(format::kInitFileName);
    if (settings.initFolder.empty()) return name;
    std::string folder = settings.initFolder;
    if (folder.back() != '/') folder += '/';
    return folder + name;
}

} // namespace plinkfold
