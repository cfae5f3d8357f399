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
};

// The real clock (steady_clock and std::this_thread::sleep_for).
Clock& system_clock();

}  // namespace zezo::platform
