// The compile run of the current file cannot go on: an output file cannot be opened or
// written (the file fails), or the output passed two pages (the program stops). The message
// has been reported. Thrown by the writer and the compile run only, and caught by the run.
#pragma once

namespace plinkfold {

struct StopCompile {
    enum class Reason { FileFailed, OutputLimit };
    Reason reason;
};

} // namespace plinkfold
