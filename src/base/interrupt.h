// Temporary files that must not outlive an interrupted run. Once installed, SIGINT, SIGTERM
// and SIGHUP remove every temporary file still registered, then end the process as the
// signal would have ended it.
#pragma once

#include <string>

namespace plinkfold {

// Installs the handlers; called once by each program's main.
void InstallInterruptCleanup();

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
