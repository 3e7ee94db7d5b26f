/*
 * Hands the arguments after the program's name to Program, whose result becomes the exit status.
 */
#include <string>
#include <vector>

#include "studio/program.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return plinkfold::studio::Program(stdout, stderr).Run(args);
}
