// The listener's waits on a real quiet pad, and the port's hand-over to an upload or
// to the next program, in real time against a simulated pad.

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "port_turn.h"
#include "running_listener.h"
#include "simulated_pad.h"

namespace zezo {
namespace {

using namespace std::chrono_literals;
using testing::RunningListener;
using testing::SimulatedPad;

// Context switches of the listener's thread so far.
long listener_context_switches() {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || name != testing::listener_thread_name) continue;
        long total = 0;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
                total += std::stol(line.substr(line.find(':') + 1));
        }
        return total;
    }
    ADD_FAILURE() << "no listener thread";
    return 0;
}

// Records the paths the pad asks for; a launch can be held until released.
struct Launches {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> paths;
    bool hold_first = false;

    DeviceListener::Launcher launcher() {
        return [this](const std::string& path) {
            std::unique_lock lock(mutex);
            paths.push_back(path);
            changed.notify_all();
            changed.wait(lock, [&] { return !hold_first || paths.size() > 1; });
        };
    }
    bool wait_for(std::size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return paths.size() >= count; });
    }
    void release() {
        std::lock_guard lock(mutex);
        hold_first = false;
        changed.notify_all();
    }
};

TEST(ListenerHandoverIntegration, AQuietPadIsWaitedForAndAnUploadGetsThePortAtOnce) {
    SimulatedPad pad;
    RunningListener listener;
    ASSERT_TRUE(listener.wait_for_port(pad.port_name(), 2s));
    std::this_thread::sleep_for(100ms);

    // A read time-out loop would wake the listener 20 times a second.
    const long before = listener_context_switches();
    std::this_thread::sleep_for(1s);
    EXPECT_LE(listener_context_switches() - before, 2) << "the listener wakes while the pad is quiet";

    const auto asked = std::chrono::steady_clock::now();
    const PortTurn turn(*listener.writing_lock);
    {
        std::unique_lock lock(listener.connection->mutex);
        ASSERT_TRUE(listener.connection->changed.wait_for(lock, 1s, [&] { return !listener.connection->port_name; }));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 50ms) << "the port was not let go of at once";
}

TEST(ListenerHandoverIntegration, NoLaunchLineIsLostOrDoubledWhenTheNextProgramTakesOver) {
    SimulatedPad pad;
    Launches first_launches;
    first_launches.hold_first = true;
    auto first = std::make_unique<RunningListener>(first_launches.launcher());
    ASSERT_TRUE(first->wait_for_port(pad.port_name(), 2s));

    // Two lines in one burst: the second is already read when the first is launched
    // and the hand-over asks for the port.
    ASSERT_TRUE(pad.send("LAUNCH_APP:one\nLAUNCH_APP:two\n"));
    ASSERT_TRUE(first_launches.wait_for(1, 2s));
    // Kept beyond the first listener, as the hand-over outlives it.
    const auto connection = first->connection;
    const auto writing_lock = first->writing_lock;
    std::optional<PortHandover> handover;
    std::thread taking([&] { handover.emplace(*connection, *writing_lock, 2s); });
    for (auto deadline = std::chrono::steady_clock::now() + 1s; !first->writing();) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(5ms);
    }
    first_launches.release();
    taking.join();
    EXPECT_EQ(first->port_name(), std::nullopt);
    EXPECT_EQ(first_launches.paths, (std::vector<std::string>{"one", "two"}));

    // Sent between the two programs: it waits in the port's buffer.
    ASSERT_TRUE(pad.send("LAUNCH_APP:three\n"));
    std::this_thread::sleep_for(100ms);
    first.reset();

    Launches next_launches;
    RunningListener next(next_launches.launcher());
    ASSERT_TRUE(next.wait_for_port(pad.port_name(), 2s));
    EXPECT_TRUE(next_launches.wait_for(1, 2s));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(next_launches.paths, std::vector<std::string>{"three"});
}

}  // namespace
}  // namespace zezo
