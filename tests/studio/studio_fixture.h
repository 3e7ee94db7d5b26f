// Songs and programs for the studio's tests: a source compiled as the studio compiles it,
// and a child process whose output and exit status are read.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "../unit/child_process.h"
#include "../unit/temp_dir.h"
#include "studio/compiled_text.h"

namespace plinkfold::studio::testing {

using plinkfold::testing::TempDir;

// `text` compiled as the studio compiles the file `path`; fails the test without a song.
inline std::shared_ptr<const CompiledText> Compiled(const std::string& path,
                                                    const std::string& text) {
    auto c = std::make_shared<const CompiledText>(path, text);
    EXPECT_NE(c->Song(), nullptr) << c->Problem() << c->Diagnostics().Text();
    return c;
}

// A program run with its standard output and error read through pipes.
class Child {
  public:
    Child(const std::string& program, const std::vector<std::string>& args,
          const std::string& folder = "") {
        const plinkfold::testing::ChildPipes child =
            plinkfold::testing::SpawnWithPipes(program, args, {false, true, true}, folder);
        pid_ = child.pid;
        out_ = child.ends[1];
        err_ = child.ends[2];
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        if (out_ >= 0) ::close(out_);
        if (err_ >= 0) ::close(err_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Reads standard output until it holds `text` or `seconds` pass; true when it does. The
    // wait ends as soon as the text is there: the default is a safety net, generous for a
    // sanitizer build on a loaded machine.
    bool WaitForOutput(const std::string& text, double seconds = 120) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (stdout_.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
        }
        return true;
    }
    void Signal(int sig) const { ::kill(pid_, sig); }
    // Waits for the exit and reads everything left; the exit status, or 128 + the signal.
    int Wait() {
        while (ReadSome(-1)) {
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    const std::string& Out() const { return stdout_; }
    const std::string& Err() const { return stderr_; }

  private:
    // One read from whichever pipe has data; false once both are closed or time runs out.
    bool ReadSome(int timeoutMs) {
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        int open = 0;
        for (auto& f : fds)
            open += f.fd >= 0 ? 1 : 0;
        if (open == 0 || ::poll(fds, 2, timeoutMs) <= 0) return false;
        bool any = false;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) continue;
            char buf[4096];
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? stdout_ : stderr_).append(buf, static_cast<size_t>(n));
                any = true;
            } else { // the end of that pipe
                int& fd = i == 0 ? out_ : err_;
                ::close(fd);
                fd = -1;
                any = true;
            }
        }
        return any;
    }
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    std::string stdout_, stderr_;
};

} // namespace plinkfold::studio::testing
