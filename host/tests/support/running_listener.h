#pragma once
// The device listener on a thread of its own, as in the application, over the
// machine's serial ports and in real time. Its sleeps are cut short when it is
// destroyed, so the 2.5 s rest does not hold up every test's tear-down.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "device_listener.h"

namespace zezo::testing {

// The listener thread's name, for tests that watch it in /proc.
inline constexpr const char* listener_thread_name = "zezo-listener";

// A listener that lets go of the pad rests 2.5 s before it looks again.
inline constexpr std::chrono::seconds reconnect_timeout{5};

// Real time, with sleeps that stop() ends early.
class StoppableClock final : public platform::Clock {
public:
    std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::milliseconds duration) override;
    void stop();

private:
    std::mutex mutex_;
    std::condition_variable stopped_changed_;
    bool stopped_ = false;
};

class RunningListener {
public:
    // By default the pad's requests go to the real launch_app.
    explicit RunningListener(DeviceListener::Launcher launch = {},
                             platform::SerialPorts& ports = platform::system_serial_ports());
    ~RunningListener();
    RunningListener(const RunningListener&) = delete;
    RunningListener& operator=(const RunningListener&) = delete;

    // Waits until ConnectionState holds the value.
    bool wait_for_port(const std::optional<std::string>& expected, std::chrono::milliseconds timeout);
    std::optional<std::string> port_name();
    bool writing();

    std::shared_ptr<ConnectionState> connection = std::make_shared<ConnectionState>();
    std::shared_ptr<WritingLock> writing_lock = std::make_shared<WritingLock>();

private:
    StoppableClock clock_;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

}  // namespace zezo::testing
