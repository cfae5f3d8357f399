#pragma once
// The device listener: keeps the pad's port open while no upload needs it, publishes
// the port's name in ConnectionState and starts the programs the pad asks for.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "activity.h"
#include "line_reader.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "shared_state.h"

namespace zezo {

// The path of a "LAUNCH_APP:" line: every occurrence of the prefix removed, then
// Unicode white space trimmed from both ends. Nothing when the line does not start
// with the prefix, byte for byte.
std::optional<std::string> launch_path(std::string_view line);

class DeviceListener {
public:
    using Launcher = std::function<void(const std::string& app_path)>;

    enum class State { checking, yielding, searching, connected, resting };

    static constexpr std::chrono::milliseconds yield_pause{200};
    static constexpr std::chrono::milliseconds rest_pause{2500};
    // Bounds the pauses inside a line; a quiet pad between lines is waited for without
    // a time-out, until a byte arrives or WritingLock rises.
    static constexpr std::chrono::milliseconds read_timeout{50};
    // Without a pad, a search whose ports have not changed since the last fruitless
    // one is skipped; every so many rests (30 s) the ports are listed all the same.
    static constexpr int searches_skipped_at_most = 11;

    // `activity`, when given, hears what the listener sees; it changes nothing the
    // listener does.
    DeviceListener(std::shared_ptr<ConnectionState> state, std::shared_ptr<WritingLock> writing_lock,
                   platform::SerialPorts& ports, platform::Clock& clock, Launcher launch,
                   std::shared_ptr<Activity> activity = nullptr);

    // Does the work of the current state once and moves on to the next.
    void step();
    [[noreturn]] void run();

    State state() const { return state_; }

private:
    bool upload_waiting() const;
    void search();
    void serve();
    // Closes the port, if one is open, and empties ConnectionState but for the
    // reason a present pad would not open, if that is why.
    void disconnect(std::optional<DeviceProblem> problem = std::nullopt);
    void publish(std::optional<std::string> port_name, std::optional<DeviceProblem> problem = std::nullopt);

    std::shared_ptr<ConnectionState> connection_;
    std::shared_ptr<WritingLock> writing_lock_;
    platform::SerialPorts& ports_;
    platform::Clock& clock_;
    Launcher launch_;
    std::shared_ptr<Activity> activity_;

    State state_ = State::checking;
    std::unique_ptr<platform::SerialPort> port_;
    std::string port_name_;  // of port_
    std::optional<LineReader> reader_;
    // The ports' change mark when a search last found no pad; nothing after a search
    // that found one or gave no mark.
    std::optional<std::int64_t> fruitless_mark_;
    int searches_skipped_ = 0;
};

// Calls `changed` with what the listener has published, now and after every change,
// from a thread of its own that sleeps until the listener publishes a change. Runs for
// the life of the process.
void watch_connection(std::shared_ptr<ConnectionState> state,
                      std::function<void(const ConnectionStatus& status)> changed);

// Runs a listener over the machine's ports and clock on a detached thread of its own,
// for the life of the process. `launch` starts what the pad asks for; `activity`
// hears what the listener sees.
void start_device_listener(std::shared_ptr<ConnectionState> state, std::shared_ptr<WritingLock> writing_lock,
                           DeviceListener::Launcher launch, std::shared_ptr<Activity> activity = nullptr);

}  // namespace zezo
