// One compile run: a source file argument from opening to its tables and init file. The
// source comes through a file system and the output files go to a sink, so the same run
// compiles files on disk (the compiler) or a text in memory (the player, the studio).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/diagnostic.h"
#include "base/settings.h"
#include "input/file_system.h"
#include "instruments/instruments.h"
#include "output/sink.h"
#include "output/writer.h"
#include "song/song.h"

namespace plinkfold {

class CompileRun {
  public:
    CompileRun(const Settings& settings, Counters& counters, FileSystem& fs, OutputSink& sink,
               DiagnosticSink& diagnostics);
    CompileRun(const CompileRun&) = delete;
    CompileRun& operator=(const CompileRun&) = delete;

    // 1 when the file compiled (an empty source counts), 0 when it failed or the output
    // passed two pages (then stopped() is true and the program ends).
    int ProcessFile(const std::string& argument);
    bool Stopped() const { return stopped_; }

    // After a run that compiled: the assembler files written (none for an empty source).
    const std::optional<std::string>& OutputName() const { return outputName_; }
    const std::optional<std::string>& OutputName2() const { return outputName2_; }

    // The files the run read: the source and every include it entered.
    const std::vector<std::string>& FilesRead() const { return filesRead_; }

    // Records where in the source each data line of the output came from.
    void KeepOrigins() { keepOrigins_ = true; }
    OutputWriter::Origins TakeOrigins() { return std::move(origins_); }

  private:
    int Compile(const std::string& argument, const std::string& outputName);
    void WriteInitFile(const Song& song, const Instruments& inst, const OutputWriter& out);

    const Settings& settings_;
    Counters& counters_;
    FileSystem& fs_;
    OutputSink& sink_;
    Reporter report_;
    bool stopped_ = false;
    bool keepOrigins_ = false;
    std::optional<std::string> outputName_, outputName2_;
    OutputWriter::Origins origins_;
    std::vector<std::string> filesRead_;
};

// A source compiled in memory: the compiler's own compile run, with the files it wrote.
struct CompiledSource {
    bool compiled = false; // false: the diagnostics say why
    bool stopped = false;  // the output passed two pages
    MemoryOutputSink files;
    std::optional<std::string> asmName, asm2Name; // none for an empty source
    // The place in the source of each data line written, by file and output line (from 0).
    OutputWriter::Origins origins;
    // The files the compile read: the source and every include it entered.
    std::vector<std::string> filesRead;
    // The text of the first and second assembler file (null when not written).
    const std::string* AsmText() const { return asmName ? files.File(*asmName) : nullptr; }
    const std::string* Asm2Text() const { return asm2Name ? files.File(*asm2Name) : nullptr; }
};

// Compiles the source `path` read through `fs` (which may hold its text in memory).
CompiledSource CompileToMemory(const std::string& path, FileSystem& fs, const Settings& settings,
                               DiagnosticSink& diagnostics);

} // namespace plinkfold
