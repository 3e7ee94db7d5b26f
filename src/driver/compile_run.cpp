/*
 * Compiles one source file: it opens the input, works out the output name, lets the section loop
 * fill the song and instrument objects, then writes their tables and, unless a header block was
 * asked for, the init file. The parts reach each other through one context of references, so they
 * live and end together with the run. A RunFailure becomes the result 0 here, while other
 * exceptions pass to the caller.
 */
#include "driver/compile_run.h"

#include "driver/file_names.h"
#include "gen/gen.h"
#include "input/sections.h"
#include "output/header_block.h"

namespace plinkfold {

CompileRun::CompileRun(const Settings& settings, Counters& counters, Console& console)
    : settings_(settings), console_(console), in_(settings, console),
      out_(settings, console), ctx_{settings, counters, console, in_, out_}, song_(ctx_),
      mml_(ctx_, song_), inst_(ctx_) {
    // The compiler takes the song in its constructor, so the link back can be set only once both
    // exist.
    song_.setCompiler(&mml_);
    console_.setPositions(&in_, settings.positions);
}

CompileRun::~CompileRun() {
    // The console outlives this run but in_ does not, so the pointer to it must be withdrawn here.
    console_.setPositions(nullptr, false);
}

int CompileRun::ProcessFile(const std::string& argument) {
    if (!settings_.silent)
        console_.text(MsgKind::Progress, strprintf("Processing [%s]\n", argument.c_str()));
    inputName_ = argument;
    std::string outputName = inFolder(settings_.outputFolder, outputNameFor(argument));
    if (!in_.open(inputName_)) {
        console_.text(MsgKind::RunError, strprintf("Error Opening %s\n", inputName_.c_str()));
        return 0;
    }
    in_.ClearPushback();
    out_.resetCount();
    in_.ReadNextLine();
    // The first line is read before the output is opened, so an empty source succeeds without
    // creating an output file.
    if (in_.AtEOF()) {
        if (in_.readFailed()) return 0;
        ctx_.tracef("File [%s] Empty\n", inputName_.c_str());
        return 1;
    }
    // Has to precede out_.open(), which would otherwise be given the source itself as its target.
    if (sameFile(outputName, inputName_)) {
        console_.text(MsgKind::RunError, strprintf("Error: Output [%s] would overwrite the input\n",
                                                   outputName.c_str()));
        return 0;
    }
    if (!out_.open(outputName)) {
        console_.text(MsgKind::RunError,
                      strprintf("Error Opening Output [%s]\n", outputName.c_str()));
        return 0;
    }
    out_.setInputIdentity(inputName_);
    try {
        return compile();
    } catch (const RunFailure&) {
        console_.text(MsgKind::RunError,
                      strprintf("Error Processing File [%s]\n", inputName_.c_str()));
        return 0;
    }
}

int CompileRun::compile() {
    if (settings_.gen_header) OutputHeader(out_);
    if (ProcessSections(ctx_, song_, inst_) == 0 || in_.readFailed()) {
        console_.text(MsgKind::RunError,
                      strprintf("Error Processing File [%s]\n", in_.inputName().c_str()));
        try {
            out_.close();
        } catch (const RunFailure&) {
            // "Error Writing" is printed; the file has failed already.
        }
        return 0;
    }
    inst_.DumpWaves();
    inst_.DumpPitch();
    inst_.DumpFreqInfo();
    inst_.DumpModu();
    inst_.DumpPerc();
    inst_.DumpPitchIndex();
    inst_.dumpFreqIndex();
    inst_.DumpModuIndex();
    inst_.DumpPercIndex();
    DumpTempo(ctx_, song_);
    inst_.DumpWaveTab();
    song_.DumpTables();
    if (!settings_.gen_header) Gen(ctx_, song_, inst_, settings_.BankNumber);
    out_.close();
    in_.close();
    return 1;
}

} // namespace plinkfold
