#pragma once
// The pad's side of a COM port that wine_pad.py maps onto a pseudo-terminal: the
// test plays the pad through a local socket, which the script relays to the line.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace zezo::testing {

class WinePadLink {
public:
    // Connects to the script; throws when the program does not run under it.
    WinePadLink();
    ~WinePadLink();
    WinePadLink(const WinePadLink&) = delete;
    WinePadLink& operator=(const WinePadLink&) = delete;

    // The COM port the host opens, e.g. COM12.
    const std::string& port_name() const { return port_name_; }

    bool send(std::string_view bytes);
    // Everything the host sent so far.
    std::string received() const;
    // Waits until the received bytes contain the text.
    bool wait_for_received(std::string_view text, std::chrono::milliseconds timeout) const;
    // Hangs the line up, as a pad pulled out of its socket.
    void unplug();

private:
    void read_loop();

    std::string port_name_;
    unsigned long long socket_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::string received_;
    std::thread reader_;
};

}  // namespace zezo::testing
