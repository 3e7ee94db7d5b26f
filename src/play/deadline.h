// A bound on the wall-clock time of one piece of work, checked by the work itself as it goes
// (a driver tick at a time), so that it stops where it is and says so instead of running on.
#pragma once

#include <chrono>

namespace plinkfold::play {

class Deadline {
  public:
    using Clock = std::chrono::steady_clock;
    // Passes `budget` from now.
    explicit Deadline(Clock::duration budget) : at_(Clock::now() + budget) {}

    // True once the time is up, and from then on. The clock is read every kChecksPerRead
    // checks only: a check costs next to nothing.
    bool Passed() {
        if (!passed_ && ++checks_ % kChecksPerRead == 0) passed_ = Clock::now() >= at_;
        return passed_;
    }

  private:
    static constexpr unsigned kChecksPerRead = 64;
    Clock::time_point at_;
    unsigned checks_ = 0;
    bool passed_ = false;
};

} // namespace plinkfold::play
