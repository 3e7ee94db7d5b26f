#include <string>
#include <vector>

#include "base/files.h"
#include "base/interrupt.h"
#include "compile/program.h"

int main(int argc, char** argv) {
    plinkfold::InstallInterruptCleanup();
    plinkfold::Console console;
    std::vector<std::string> args(argv + 1, argv + argc);
    int status = plinkfold::Program(console).Run(args);
    console.Flush();
    // A write error of the messages fails the run (SIGPIPE is ignored).
    if (status == 0 && !plinkfold::StandardOutputWritten("plinkfold", console.WriteError()))
        status = 1;
    return status;
}
