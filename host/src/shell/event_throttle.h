#pragma once
// Paces a stream of values to the page: at most one send per interval, always the
// latest value, and the last one of a burst sent when its interval is up rather than
// lost. Safe to offer from any thread; sends are due on whichever thread takes them.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace zezo::shell {

class EventThrottle {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    explicit EventThrottle(std::chrono::milliseconds interval) : interval_(interval) {}

    // Keeps `value` as the one to send next. Returns when the caller must take it
    // (now, or when the interval since the last send is up), or nothing when a take
    // is already due: that one sends this newer value.
    std::optional<TimePoint> offer(std::string value, TimePoint now);

    // The due take at `now`: the latest value, or nothing when it was dropped.
    std::optional<std::string> take(TimePoint now);

    // Forgets a value not yet sent: the stream has ended and its last value is stale.
    void drop();

private:
    const std::chrono::milliseconds interval_;
    std::mutex mutex_;
    std::optional<std::string> waiting_;
    std::optional<TimePoint> last_sent_;
    bool take_due_ = false;
};

}  // namespace zezo::shell
