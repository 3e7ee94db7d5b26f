// One compile run: a source file argument from opening to its tables and init file.
#pragma once

#include <string>

#include "driver/context.h"
#include "instruments/instruments.h"
#include "mml/mml.h"
#include "song/song.h"

namespace plinkfold {

class CompileRun {
  public:
    CompileRun(const Settings& settings, Counters& counters, Console& console);
    ~CompileRun();
    CompileRun(const CompileRun&) = delete;
    CompileRun& operator=(const CompileRun&) = delete;

    // 1 when the file compiled (an empty source counts), 0 when it failed. Throws
    // OutputLimitAbort when the output passed two pages.
    int ProcessFile(const std::string& argument);

  private:
    int compile();

    const Settings& settings_;
    Console& console_;
    SourceReader in_;
    OutputWriter out_;
    Context ctx_;
    Song song_;
    MmlCompiler mml_;
    Instruments inst_;
    std::string inputName_;
};

} // namespace plinkfold
