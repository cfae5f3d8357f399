/*
 * Steps a DeviceListener on a thread until the destructor raises stopping_, while tests watch its
 * progress through connection and writing_lock, each read under its own mutex.
 */
#include "running_listener.h"

#include <pthread.h>

#include "shortcuts.h"

namespace zezo::testing {

using namespace std::chrono_literals;

void StoppableClock::sleep_for(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    // The predicate makes a stop permanent: a sleep that begins after stop() returns at once, and
    // a spurious wake-up does not cut one short.
    stopped_changed_.wait_for(lock, duration, [this] { return stopped_; });
}

void StoppableClock::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    stopped_changed_.notify_all();
}

RunningListener::RunningListener(DeviceListener::Launcher launch, platform::SerialPorts& ports) {
    if (!launch) launch = [](const std::string& app_path) { launch_app(app_path); };
    thread_ = std::thread([this, &ports, launch = std::move(launch)] {
        ::pthread_setname_np(::pthread_self(), listener_thread_name);
        DeviceListener listener(connection, writing_lock, ports, clock_, launch);
        while (!stopping_) listener.step();
    });
}

RunningListener::~RunningListener() {
    // The flag goes up before the wake-ups; otherwise the loop could begin another step after them
    // and wait again, holding up join().
    stopping_ = true;
    clock_.stop();
    writing_lock->port_wanted.signal();  // ends a wait on a quiet pad
    thread_.join();
}

bool RunningListener::wait_for_port(const std::optional<std::string>& expected, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The value is checked before the deadline, so even a zero timeout gets one look.
        if (port_name() == expected) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
}

std::optional<std::string> RunningListener::port_name() {
    std::lock_guard lock(connection->mutex);
    return connection->port_name;
}

bool RunningListener::writing() {
    std::lock_guard lock(writing_lock->mutex);
    return writing_lock->writing;
}

}  // namespace zezo::testing
