#pragma once
// Time seam: the listener's and the upload's pauses go through it, so unit tests
// run the timing logic without waiting while production code sleeps for real.

#include <chrono>

namespace zezo::platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::steady_clock::time_point now() = 0;
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
    // Sleeps until the deadline (not at all when it has passed). Pacing against
    // deadlines keeps a long series of short waits from drifting.
    virtual void sleep_until(std::chrono::steady_clock::time_point deadline);
};

// The real clock (steady_clock and std::this_thread::sleep_for).
Clock& system_clock();

}  // namespace zezo::platform
