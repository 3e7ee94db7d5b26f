#include <string>
#include <vector>

#include "compile/program.h"

int main(int argc, char** argv) {
    plinkfold::Console console;
    std::vector<std::string> args(argv + 1, argv + argc);
    return plinkfold::Program(console).run(args);
}
