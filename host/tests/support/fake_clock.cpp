/*
 * Records each requested sleep and moves the time forward without waiting.
 */
#include "fake_clock.h"

namespace zezo::testing {

void FakeClock::sleep_for(std::chrono::milliseconds duration) {
    sleeps_.push_back(duration);
    now_ += duration;
}

}  // namespace zezo::testing
