/*
 * offer() keeps only the newest value and tells the caller when to call take(), which hands it
 * over; take_due_ holds further offers to that one take.
 */
#include "shell/event_throttle.h"

#include <algorithm>
#include <utility>

namespace zezo::shell {

std::optional<EventThrottle::TimePoint> EventThrottle::offer(std::string value, TimePoint now) {
    std::lock_guard lock(mutex_);
    waiting_ = std::move(value);
    if (take_due_) return std::nullopt;
    take_due_ = true;
    // With a 100 ms interval and a send at 0, an offer at 30 is due at 100 and one at 250 at once.
    return last_sent_ ? std::max(now, *last_sent_ + interval_) : now;
}

std::optional<std::string> EventThrottle::take(TimePoint now) {
    std::lock_guard lock(mutex_);
    take_due_ = false;
    if (!waiting_) return std::nullopt;
    // A take that finds nothing returns earlier, so a dropped value does not delay the next send.
    last_sent_ = now;
    return std::exchange(waiting_, std::nullopt);
}

void EventThrottle::drop() {
    std::lock_guard lock(mutex_);
    waiting_.reset();
}

}  // namespace zezo::shell
