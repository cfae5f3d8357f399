#include "platform/clock.h"

#include <thread>

namespace zezo::platform {

namespace {
class SystemClock final : public Clock {
public:
    std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
    void sleep_until(std::chrono::steady_clock::time_point deadline) override {
        // Windows' sleeps are timed by a coarser clock than steady_clock's and may end
        // a fraction early: a pause is never shorter than asked.
        while (now() < deadline) std::this_thread::sleep_until(deadline);
    }
};
}  // namespace

void Clock::sleep_until(std::chrono::steady_clock::time_point deadline) {
    const auto now = this->now();
    if (deadline > now) sleep_for(std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
}

Clock& system_clock() {
    static SystemClock clock;
    return clock;
}

}  // namespace zezo::platform
