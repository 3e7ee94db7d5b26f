// The program run: the command line from left to right, one compile run per file argument.
#pragma once

#include <string>
#include <vector>

#include "base/diagnostic.h"
#include "base/files.h"
#include "compile/settings.h"
#include "song/counters.h"

namespace plinkfold {

// Exit statuses.
inline constexpr int kExitOk = 0;     // every file argument compiled
inline constexpr int kExitFailed = 1; // a file failed, or the output passed 16K
inline constexpr int kExitUsage = 2;  // no argument, or a bad option value

class Program {
  public:
    // `initial`: the settings before the first option (sngInit.c's folder among them).
    explicit Program(Console& console, Settings initial = {})
        : console_(console), settings_(std::move(initial)) {}

    // The arguments after the program name; returns the exit status.
    int Run(const std::vector<std::string>& args);

    const Settings& CurrentSettings() const { return settings_; }

  private:
    void Disclaimer();
    void CheckHeader(const std::string& rest);
    void PrintHelp();
    void Say(Severity severity, std::string text);

    Console& console_;
    Settings settings_;
    Counters counters_;
    std::vector<FileId> written_; // the outputs of the files compiled so far
};

} // namespace plinkfold
