// The studio's run: `plinkfold-studio [--port N] FILE` checks the file, serves the page until
// Ctrl-C (SIGINT, SIGTERM or SIGHUP) and then stops cleanly, with every request being
// answered finished first.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace plinkfold::studio {

class Program {
  public:
    Program(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}
    // The arguments after the program name; returns the exit status (0 ok, 1 any error).
    int Run(const std::vector<std::string>& args);

  private:
    int Fail(const std::string& message);
    std::FILE* out_;
    std::FILE* err_;
};

// The port tried first for a file: the same from run to run, so that the page's address, and
// the unsaved edits the browser keeps for it, stay the same.
int PreferredPort(const std::string& path);

} // namespace plinkfold::studio
