/*
 * Reads the command line of the language server and then hands standard input and output to
 * RunServer, whose result becomes the exit status.
 */
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "base/version.h"
#include "lsp/server.h"

int main(int argc, char** argv) {
    plinkfold::lsp::ServerOptions options;
    // Options act in order, so an unknown one before --help still ends with status 2.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf("Usage: plinkfold-lsp [--stdio] [--player PATH]\n"
                        "A language server for MML songs: an editor starts it and speaks the\n"
                        "Language Server Protocol with it over standard input and output.\n"
                        "  --stdio        talk over standard input and output (the default)\n"
                        "  --player PATH  the plinkfold-play that plays and exports songs\n"
                        "  --help         print the options and exit\n"
                        "  --version      print the version and exit\n"
                        "Exit status: 0 after shutdown and exit, 1 when the input ends or exit\n"
                        "comes without shutdown, 2 for a bad option.\n");
            return 0;
        }
        if (a == "--version") {
            std::printf("plinkfold-lsp %s\n", plinkfold::ProgramVersion());
            return 0;
        }
        if (a == "--stdio") continue;
        // A --player without a path after it falls through to the unknown option message. Whatever
        // follows is taken as the path, even if it looks like an option.
        if (a == "--player" && i + 1 < argc) {
            options.player = argv[++i];
            continue;
        }
        std::fprintf(stderr, "plinkfold-lsp: unknown option %s (see --help)\n", a.c_str());
        return 2;
    }
    // This has to come before the first use of the streams; afterwards C stdio and the C++ streams
    // no longer share buffering.
    std::ios::sync_with_stdio(false);
    return plinkfold::lsp::RunServer(std::cin, std::cout, std::move(options));
}
