// A program started for a test with some of its standard streams on pipes: the test keeps
// the other ends (written to for standard input, read from for output and error).
#pragma once

#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace plinkfold::testing {

struct ChildPipes {
    pid_t pid = -1;
    std::array<int, 3> ends{-1, -1, -1}; // the test's end of standard input, output, error
};

// `program` with `args`, in `folder` when given; `piped[i]`: stream i goes through a pipe.
inline ChildPipes SpawnWithPipes(const std::string& program, const std::vector<std::string>& args,
                                 std::array<bool, 3> piped, const std::string& folder = "") {
    ChildPipes child;
    std::array<int, 3> childEnds{-1, -1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int i = 0; i < 3; ++i) {
        if (!piped[i]) continue;
        int p[2];
        if (::pipe(p) != 0) throw std::runtime_error("pipe");
        childEnds[i] = i == 0 ? p[0] : p[1];
        child.ends[i] = i == 0 ? p[1] : p[0];
        posix_spawn_file_actions_adddup2(&actions, childEnds[i], i);
        posix_spawn_file_actions_addclose(&actions, child.ends[i]);
    }
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + program);
    posix_spawn_file_actions_destroy(&actions);
    for (int fd : childEnds)
        if (fd >= 0) ::close(fd);
    return child;
}

} // namespace plinkfold::testing
