#include <string>
#include <vector>

#include "base/interrupt.h"
#include "compile/program.h"

int main(int argc, char** argv) {
    plinkfold::InstallInterruptCleanup();
    plinkfold::Console console;
    std::vector<std::string> args(argv + 1, argv + argc);
    return plinkfold::Program(console).Run(args);
}
