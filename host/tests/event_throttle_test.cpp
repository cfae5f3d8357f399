/*
 * Checks a throttle that passes on the latest value at most once per interval, using made-up times
 * instead of a real timer. A helper plays timed offers, performs each take the throttle asks for
 * when it is due, and returns what was sent and when; the tests compare that record. An offer that
 * needs a new take returns its time, and a take yields nothing once the waiting value has been
 * dropped.
 */
#include "shell/event_throttle.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace zezo::shell {
namespace {

using namespace std::chrono_literals;
using TimePoint = EventThrottle::TimePoint;

// Plays a stream of values offered at the given times, taking each send when it is
// due as the shell's timer would, and records what went out when.
struct Sent {
    std::chrono::milliseconds at;
    std::string value;
    bool operator==(const Sent&) const = default;
    friend void PrintTo(const Sent& sent, std::ostream* out) {
        *out << '"' << sent.value << "\" at " << sent.at.count() << " ms";
    }
};

std::vector<Sent> play(const std::vector<std::pair<std::chrono::milliseconds, std::string>>& offers,
                       std::chrono::milliseconds drop_at = std::chrono::milliseconds::max()) {
    EventThrottle throttle(100ms);
    const TimePoint start{};
    std::optional<std::chrono::milliseconds> due;
    std::vector<Sent> sent;
    // Takes at the time that was due, not at now, as a punctual timer would. A take can come back
    // empty after a drop; the schedule is cleared all the same.
    const auto take_until = [&](std::chrono::milliseconds now) {
        if (due && *due <= now) {
            if (auto value = throttle.take(start + *due)) sent.push_back({*due, *value});
            due.reset();
        }
    };
    for (const auto& [at, value] : offers) {
        if (drop_at < at) {
            // Sends due before the drop must go out first. With offers at 0 and 200 ms and a drop
            // at 50 ms, "1" is due at 0 but is taken only here.
            take_until(drop_at);
            throttle.drop();
            drop_at = std::chrono::milliseconds::max();
        }
        // Taking before offering settles ties: at 100 ms the waiting "3" is sent, and "4" starts
        // the wait for 200 ms.
        take_until(at);
        if (auto when = throttle.offer(value, start + at)) {
            // While a take is pending, further offers only replace the value and must return no
            // time, or the shell would need a second timer.
            EXPECT_FALSE(due) << "a second take scheduled while one is due";
            due = std::chrono::duration_cast<std::chrono::milliseconds>(*when - start);
        }
    }
    if (drop_at != std::chrono::milliseconds::max()) throttle.drop();
    // Nothing more is offered, so the take still pending is performed here. This is how "8",
    // offered at 210 ms, goes out at 300 ms.
    take_until(std::chrono::milliseconds::max());
    return sent;
}

TEST(EventThrottle, SendsTheLatestValueAtMostOncePerIntervalAndNeverLosesTheLast) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::chrono::milliseconds, std::string>> offers;
        std::vector<Sent> sent;
    };
    const Case cases[] = {
        {"one value goes at once", {{5ms, "a"}}, {{5ms, "a"}}},
        {"values 10 ms apart: the first at once, then the latest every 100 ms, the last when its interval is up",
         {{0ms, "1"}, {10ms, "2"}, {20ms, "3"}, {100ms, "4"}, {110ms, "5"}, {190ms, "6"}, {200ms, "7"}, {210ms, "8"}},
         {{0ms, "1"}, {100ms, "3"}, {200ms, "6"}, {300ms, "8"}}},
        {"values far apart go at once",
         {{0ms, "a"}, {150ms, "b"}, {400ms, "c"}},
         {{0ms, "a"}, {150ms, "b"}, {400ms, "c"}}},
        {"a value just inside the interval waits for its end", {{0ms, "a"}, {99ms, "b"}}, {{0ms, "a"}, {100ms, "b"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(play(c.offers), c.sent) << c.what;
}

TEST(EventThrottle, ADroppedValueIsNeverSentAndTheNextStreamStartsAfresh) {
    // The stream ends at 30 ms with "3" waiting; a new one starts at 500 ms.
    EXPECT_EQ(play({{0ms, "1"}, {20ms, "2"}, {30ms, "3"}, {500ms, "x"}, {510ms, "y"}}, 40ms),
              (std::vector<Sent>{{0ms, "1"}, {500ms, "x"}, {600ms, "y"}}));
    // Dropped while nothing waits: nothing changes.
    EXPECT_EQ(play({{0ms, "1"}, {200ms, "2"}}, 50ms), (std::vector<Sent>{{0ms, "1"}, {200ms, "2"}}));
}

}  // namespace
}  // namespace zezo::shell
