/*
 * Requests 1 ms timer resolution for the object's lifetime; each timeBeginPeriod needs a
 * timeEndPeriod with the same value.
 */
#include "platform/timer_resolution.h"

#include <windows.h>
#include <timeapi.h>

namespace zezo::platform {

namespace {
constexpr UINT finest_period_ms = 1;
}  // namespace

FineTimerResolution::FineTimerResolution() { timeBeginPeriod(finest_period_ms); }

FineTimerResolution::~FineTimerResolution() { timeEndPeriod(finest_period_ms); }

}  // namespace zezo::platform
