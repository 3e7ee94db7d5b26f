// One compile run: a source file argument from opening to its tables and init file. The
// source comes through a file system and the output files go to a sink, so the same run
// compiles files on disk (the compiler) or a text in memory (the player, the studio).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/diagnostic.h"
#include "compile/compile.h"
#include "compile/settings.h"
#include "input/file_system.h"
#include "output/sink.h"
#include "output/song_image.h"
#include "song/counters.h"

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
    // Whether the image keeps each file's statements (true by default); the compiler that
    // writes files has no use for them.
    void SetKeepStatements(bool keep) { keepStatements_ = keep; }
    // Tells `statements` (may be null) of each statement of the output as it is written.
    void SetStatementSink(StatementSink* statements) { statements_ = statements; }

    // After a run that compiled: the assembler files written (none for an empty source).
    const std::optional<std::string>& OutputName() const { return outputName_; }
    const std::optional<std::string>& OutputName2() const { return outputName2_; }

    // The files the run read: the source and every include it entered.
    const std::vector<std::string>& FilesRead() const { return filesRead_; }

    // After a run that compiled: the song image (no files for an empty source).
    const SongImage& Image() const { return image_; }
    SongImage TakeImage() { return std::move(image_); }
    // After a run that compiled: each track's bar lines.
    std::vector<TrackBars> TakeBars() { return std::move(bars_); }

  private:
    int Compile(const std::string& argument, const std::string& outputName);
    void WriteInitFile();

    const Settings& settings_;
    Counters& counters_;
    FileSystem& fs_;
    OutputSink& sink_;
    Reporter report_;
    bool stopped_ = false;
    bool keepStatements_ = true;
    StatementSink* statements_ = nullptr;
    std::optional<std::string> outputName_, outputName2_;
    SongImage image_;
    std::vector<TrackBars> bars_;
    std::vector<std::string> filesRead_;
};

// Where sngInit.c is written: its name in the init folder the settings give.
std::string InitFilePath(const Settings& settings);

} // namespace plinkfold
