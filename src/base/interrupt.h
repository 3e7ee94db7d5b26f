// Temporary files that must not outlive an interrupted run. Once installed, the signals that
// end a run (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ, SIGALRM, SIGUSR1, SIGUSR2) remove every
// temporary file still registered, then end the process as the signal would have ended it.
// SIGPIPE is ignored: a write to a closed pipe fails and is reported as a write error.
#pragma once

#include <signal.h>

#include <string>

namespace plinkfold {

// Installs the handlers; called once by each program's main.
void InstallInterruptCleanup();

// Holds the signals above back while it lives, in the calling thread: one arriving meanwhile
// is handled when the scope ends. A change of several files, or the creation of a temporary
// file and its registration, happens whole or not at all.
class SignalBlock {
  public:
    SignalBlock();
    ~SignalBlock();
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

  private:
    sigset_t previous_{};
};

// Registers a temporary file for removal on a signal while the guard lives.
class TempFileGuard {
  public:
    TempFileGuard() = default;
    explicit TempFileGuard(const std::string& path);
    ~TempFileGuard();
    TempFileGuard(TempFileGuard&& other) noexcept;
    TempFileGuard& operator=(TempFileGuard&& other) noexcept;
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;

  private:
    int slot_ = -1;
};

} // namespace plinkfold
