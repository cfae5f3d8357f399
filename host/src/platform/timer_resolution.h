#pragma once
// Windows ticks its timers every 15.6 ms unless asked otherwise, which would stretch
// each 10 ms pause of an upload by half. While a FineTimerResolution lives, the
// system timer ticks every millisecond; elsewhere timers are fine already and it
// does nothing. Held only while pauses are short, as it costs the machine power.

namespace zezo::platform {

class FineTimerResolution {
public:
#ifdef _WIN32
    FineTimerResolution();
    ~FineTimerResolution();
#else
    FineTimerResolution() = default;
#endif
    FineTimerResolution(const FineTimerResolution&) = delete;
    FineTimerResolution& operator=(const FineTimerResolution&) = delete;
};

}  // namespace zezo::platform
