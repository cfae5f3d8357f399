#pragma once
// A clock whose sleeps return at once and only move its own time forward.

#include <chrono>
#include <vector>

#include "platform/clock.h"

namespace zezo::testing {

class FakeClock : public platform::Clock {
public:
    std::chrono::steady_clock::time_point now() override { return now_; }
    void sleep_for(std::chrono::milliseconds duration) override;

    void advance(std::chrono::milliseconds duration) { now_ += duration; }
    const std::vector<std::chrono::milliseconds>& sleeps() const { return sleeps_; }

private:
    std::chrono::steady_clock::time_point now_{};
    std::vector<std::chrono::milliseconds> sleeps_;
};

// The machine's time with sleeps that return at once; safe to share between threads.
class InstantClock final : public platform::Clock {
public:
    std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::milliseconds) override {}
    void sleep_until(std::chrono::steady_clock::time_point) override {}
};

}  // namespace zezo::testing
