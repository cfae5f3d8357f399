// Pads that misbehave, over the real serial stack and in real time: floods, bursts,
// unplugging mid-upload, overlapping uploads, a pad that echoes.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "child_processes.h"
#include "commands.h"
#include "layout_upload.h"
#include "result_testing.h"
#include "running_listener.h"
#include "shortcuts.h"
#include "simulated_pad.h"

namespace zezo {
namespace {

using namespace std::chrono_literals;
using testing::reconnect_timeout;
using testing::RunningListener;
using testing::SimulatedPad;
using testing::zombie_children_after;

// The paths the listener hands on, in order.
class LaunchLog {
public:
    // The returned function keeps a pointer to this log, so the log must outlive the listener that
    // calls it; the tests declare it first for that reason. The path is stored and waiters are
    // woken before `then` runs, and outside the lock, so a slow launch doesn't hold up a reader of
    // the log. A count that has been reached therefore doesn't mean that the last `then` has
    // returned.
    DeviceListener::Launcher launcher(DeviceListener::Launcher then = {}) {
        return [this, then = std::move(then)](const std::string& path) {
            {
                std::lock_guard lock(mutex_);
                paths_.push_back(path);
            }
            changed_.notify_all();
            if (then) then(path);
        };
    }
    // The condition looks at the paths already stored, so launches that came before the call count
    // too. False means the time ran out with fewer than `count` paths.
    bool wait_for_count(std::size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return paths_.size() >= count; });
    }
    std::vector<std::string> paths() {
        std::lock_guard lock(mutex_);
        return paths_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> paths_;
};

// This process's peak resident memory in KiB since the last reset_peak_memory().
long peak_memory_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The label is six characters long, so for "VmHWM:    5124 kB" the rest is "    5124 kB";
        // stol skips the leading blanks and stops at the unit, giving 5124.
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    }
    throw std::runtime_error("/proc/self/status holds no VmHWM line");
}

void reset_peak_memory() {
    // The kernel answers the write itself, so flush before judging it.
    std::ofstream clear_refs("/proc/self/clear_refs");
    // The peak restarts at what is resident now, not at zero, so a caller has to read a baseline
    // after the reset and compare with that.
    clear_refs << "5" << std::flush;
    if (!clear_refs) throw std::runtime_error("/proc/self/clear_refs refused the reset");
}

// Counts matches that don't overlap, since each search resumes behind the last match. `part` must
// not be empty: the search would then never move on.
std::size_t occurrences(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST(FaultInjection, FloodWithoutLineFeedKeepsMemoryBoundedAndLaterLinesServed) {
    LaunchLog launches;
    SimulatedPad pad;
    RunningListener listener(launches.launcher());
    ASSERT_TRUE(listener.wait_for_port(pad.port_name(), 2s));

    reset_peak_memory();
    const long before = peak_memory_kib();
    // 16 MiB without a line feed, sent without pause, so the listener reads it as one line.
    const std::string chunk(64 * 1024, 'A');
    // 256 chunks of 64 KiB make the 16 MiB.
    for (int sent = 0; sent < 256; ++sent) ASSERT_TRUE(pad.send(chunk)) << "the listener stopped reading";
    // The leading line feed ends the flood's line, so the launch line starts afresh. The path
    // expected below has neither the blank after the colon nor the carriage return.
    ASSERT_TRUE(pad.send("\nLAUNCH_APP: /after/the/flood\r\n"));

    ASSERT_TRUE(launches.wait_for_count(1, 10s));
    EXPECT_EQ(launches.paths(), std::vector<std::string>{"/after/the/flood"});
    EXPECT_EQ(listener.port_name(), pad.port_name()) << "the flood cost the connection";

    // Both readings cover the whole process, so the growth includes the test's own chunk as well
    // as what the listener holds.
    const long growth = peak_memory_kib() - before;
    std::printf("peak memory during the 16 MiB flood: %ld KiB above the %ld KiB before it\n", growth, before);
    RecordProperty("flood_peak_growth_kib", std::to_string(growth));
    // One capped line (1 MiB) and the read buffer; far below the flood itself.
    EXPECT_LT(growth, 8 * 1024);
}

TEST(FaultInjection, BurstOfLaunchLinesIsHandledInOrderLeavingNoZombies) {
    constexpr int line_count = 10'000;
    LaunchLog launches;
    SimulatedPad pad;
    // Each path is really launched; none exists, so each start fails after the fork.
    RunningListener listener(launches.launcher([](const std::string& path) { launch_app(path); }));
    ASSERT_TRUE(listener.wait_for_port(pad.port_name(), 2s));

    std::vector<std::string> expected;
    std::string burst;
    for (int line = 0; line < line_count; ++line) {
        expected.push_back("/nonexistent/zezo-burst/app-" + std::to_string(line));
        // Even lines end in a bare line feed and odd ones in a carriage return and line feed:
        // app-0 gets the first, app-1 the second. Both must yield the path without its ending.
        burst += "LAUNCH_APP:" + expected.back() + (line % 2 ? "\r\n" : "\n");
    }
    // Back to back; split only so that each write is taken within the pad's patience.
    for (std::size_t at = 0; at < burst.size(); at += 4096) {
        ASSERT_TRUE(pad.send(std::string_view(burst).substr(at, 4096))) << "the listener stopped reading";
    }

    ASSERT_TRUE(launches.wait_for_count(line_count, 120s)) << launches.paths().size() << " lines handled";
    EXPECT_EQ(launches.paths(), expected);
    EXPECT_EQ(listener.port_name(), pad.port_name());
    // The log counts a path before its launch has run, so the last children may still be ending
    // here; hence the five seconds rather than an immediate check.
    EXPECT_EQ(zombie_children_after(5s), std::vector<int>{});
}

TEST(FaultInjection, UnplugDuringUploadFailsClearsTheFlagAndTheListenerReconnects) {
    SimulatedPad pad;
    RunningListener listener;
    ASSERT_TRUE(listener.wait_for_port(pad.port_name(), 2s));

    std::string payload;  // about three seconds of paced lines
    for (int line = 0; line < 300; ++line) payload += "  \"line\": " + std::to_string(line) + "\n";
    std::thread unplugger([&] {
        if (pad.wait_for_received("\"line\": 20\n", 10s)) pad.unplug();
    });
    const auto outcome = testing::failure_of(upload_layout(payload, *listener.connection, *listener.writing_lock,
                                                           platform::system_serial_ports(), platform::system_clock()));
    // Joined ahead of the first ASSERT, which returns from the test on failure; destroying a
    // thread that is still joinable would end the process.
    unplugger.join();

    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->starts_with("Write Error: ") || *outcome == "Macropad did not confirm save.") << *outcome;
    EXPECT_FALSE(listener.writing());
    // The loss must be seen before the pad is plugged in again, or the wait below could be met by
    // the old port name.
    EXPECT_TRUE(listener.wait_for_port(std::nullopt, 1s));

    pad.plug();
    EXPECT_TRUE(listener.wait_for_port(pad.port_name(), reconnect_timeout)) << "the re-plugged pad was not found";
}

TEST(FaultInjection, OverlappingUploadsAllCompleteOneWholeFrameAtATime) {
    constexpr int upload_count = 10;
    SimulatedPad pad;
    RunningListener listener;
    ASSERT_TRUE(listener.wait_for_port(pad.port_name(), 2s));

    // The pad confirms each frame once its end marker has arrived.
    std::atomic<bool> giving_up = false;
    std::thread confirming([&] {
        // Each pass sends at most one confirmation, and only while more end markers have arrived
        // than were confirmed. With three markers and one confirmation, the next two passes send
        // one each. `giving_up` ends the loop when fewer than ten frames ever arrive.
        for (std::size_t confirmed = 0; confirmed < upload_count && !giving_up;) {
            if (occurrences(pad.received(), "LAYOUT_DATA_END\n") > confirmed) {
                pad.send("LAYOUT_OK\n");
                ++confirmed;
            }
            std::this_thread::sleep_for(5ms);
        }
    });

    StateRegistry registry;
    // The command gets at its state through the registry. Handing it the listener's own connection
    // and lock makes the uploads compete with the running listener as well as with each other.
    registry.manage(listener.connection);
    registry.manage(listener.writing_lock);
    // Guards `workers` and `answers`, which the task starter and the responders change from
    // different threads.
    std::mutex mutex;
    std::vector<std::thread> workers;
    std::vector<std::string> answers;
    // Each call is a task on a thread of its own, so all ten overlap.
    const CommandContext context{registry, [&](std::function<void()> task) {
                                     std::lock_guard lock(mutex);
                                     workers.emplace_back(std::move(task));
                                 }};
    std::set<std::string> frames;
    for (int upload = 0; upload < upload_count; ++upload) {
        // The number makes each frame different, so the sets below can tell a repeated frame from
        // a missing one.
        const std::string payload = "{\n  \"upload\": " + std::to_string(upload) + "\n}";
        frames.insert(build_frame(payload));
        auto responder = std::make_shared<Responder>([&](bool resolved, std::string text) {
            std::lock_guard lock(mutex);
            answers.push_back((resolved ? "resolved " : "rejected ") + text);
        });
        ASSERT_TRUE(dispatch_command("save_layout_to_serial", {{"jsonData", payload}}, responder, context));
    }
    // Joined without holding `mutex`: the responders take it to add their answers, so holding it
    // here would deadlock.
    for (std::thread& worker : workers) worker.join();  // all started by now
    giving_up = true;
    confirming.join();

    // All ten answers are equal, so the order in which the uploads finish doesn't matter.
    EXPECT_EQ(answers, std::vector<std::string>(upload_count, "resolved \"Success\""));
    EXPECT_FALSE(listener.writing());
    // The frames arrived one after the other, each whole, each once.
    const std::string received = pad.received();
    std::set<std::string> arrived;
    // `rest` is a view into `received`, which stays unchanged while it is cut up. The end marker
    // with its line feed is 16 characters, so end + 16 is where the next frame starts.
    for (std::string_view rest = received; !rest.empty();) {
        const auto end = rest.find("LAYOUT_DATA_END\n");
        ASSERT_NE(end, std::string_view::npos) << "a frame without its end: " << rest;
        const std::string frame(rest.substr(0, end + 16));
        EXPECT_EQ(frames.count(frame), 1u) << "not a whole frame: " << frame;
        EXPECT_TRUE(arrived.insert(frame).second) << "sent twice: " << frame;
        rest.remove_prefix(end + 16);
    }
    // The loop rejects mixed and repeated frames; this comparison also catches one that never
    // arrived.
    EXPECT_EQ(arrived, frames);
    EXPECT_TRUE(listener.wait_for_port(pad.port_name(), reconnect_timeout));
}

TEST(FaultInjection, PadThatEchoesTheFrameBeforeAnsweringDoesNotConfirm) {
    SimulatedPad pad;
    std::thread echoing([&] {
        std::string echoed;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // The search runs over everything echoed so far, so an end marker split between two reads
        // is still found. The deadline keeps the thread from running on if the frame never
        // completes.
        while (echoed.find("LAYOUT_DATA_END\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            const std::string bytes = pad.take_received();
            if (!bytes.empty()) pad.send(bytes);
            echoed += bytes;
            std::this_thread::sleep_for(2ms);
        }
        // A real confirmation follows the complete echo, and the upload must fail all the same.
        pad.send("LAYOUT_OK\n");
    });
    // No listener runs in this test, so the upload has the port to itself from the start.
    ConnectionState connection;
    WritingLock writing_lock;
    const auto outcome = testing::failure_of(upload_layout("{\n  \"layers\": []\n}", connection, writing_lock,
                                                           platform::system_serial_ports(), platform::system_clock()));
    echoing.join();

    EXPECT_EQ(outcome, "Macropad did not confirm save.");
    std::lock_guard lock(writing_lock.mutex);
    EXPECT_FALSE(writing_lock.writing);
}

}  // namespace
}  // namespace zezo
