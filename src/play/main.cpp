/*
 * Sets up interrupt cleanup before the player starts; the player's result becomes the exit status.
 */
#include <string>
#include <vector>

#include "base/interrupt.h"
#include "play/player.h"

int main(int argc, char** argv) {
    plinkfold::InstallInterruptCleanup();
    plinkfold::Console console;
    std::vector<std::string> args(argv + 1, argv + argc);
    return plinkfold::play::Player(console).Run(args);
}
