#include "base/interrupt.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace plinkfold {

namespace {

// A signal handler reaches nothing but process-wide state, so the registry is the one table
// of the program that is: fixed slots, claimed and released atomically, read by the handler.
constexpr int kSlots = 16;
struct Slot {
    std::atomic<bool> claimed{false}; // owned by a guard
    std::atomic<bool> ready{false};   // its path is whole: the handler may remove it
    char path[PATH_MAX] = {};
};
Slot slots[kSlots];

constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ, SIGALRM, SIGUSR1, SIGUSR2};

sigset_t HandledSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kHandled)
        sigaddset(&set, sig);
    return set;
}

extern "C" void RemoveTempFiles(int sig) {
    for (Slot& s : slots)
        if (s.ready.load()) ::unlink(s.path);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

} // namespace

void InstallInterruptCleanup() {
    for (int sig : kHandled) {
        struct sigaction sa {};
        sa.sa_handler = RemoveTempFiles;
        sa.sa_mask = HandledSet(); // one cleanup at a time
        ::sigaction(sig, &sa, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

SignalBlock::SignalBlock() {
    sigset_t set = HandledSet();
    ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

SignalBlock::~SignalBlock() {
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

TempFileGuard::TempFileGuard(const std::string& path) {
    if (path.size() >= PATH_MAX) return;
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (!slots[i].claimed.compare_exchange_strong(expected, true)) continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].ready.store(true);
        slot_ = i;
        return;
    }
}

namespace {

void Release(int slot) {
    if (slot < 0) return;
    slots[slot].ready.store(false);
    slots[slot].claimed.store(false);
}

} // namespace

TempFileGuard::~TempFileGuard() {
    Release(slot_);
}

TempFileGuard::TempFileGuard(TempFileGuard&& other) noexcept : slot_(other.slot_) {
    other.slot_ = -1;
}

TempFileGuard& TempFileGuard::operator=(TempFileGuard&& other) noexcept {
    if (this != &other) {
        Release(slot_);
        slot_ = other.slot_;
        other.slot_ = -1;
    }
    return *this;
}

} // namespace plinkfold
