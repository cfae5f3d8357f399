#pragma once
// A macro pad made of a pseudo-terminal, for tests that use the real serial stack.
//
// The test plays the pad on the master side. The slave appears as /dev/<name>, and a
// fake /sys/class/tty entry describes it as a USB (or other) serial device, so that
// libserialport lists and opens it like the real thing. Both live only inside this
// process's private mount namespace (see pad_process.h): the first pad refuses to
// start in the machine's own namespace. Opening the port needs the modem shim.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zezo::testing {

enum class PadTransport { usb, bluetooth, native };

struct PadOptions {
    std::string name;  // the device's name under /dev; empty picks the next free ttyACM<n>
    PadTransport transport = PadTransport::usb;
    std::uint16_t vendor_id = 0x239A;
    std::uint16_t product_id = 0x80F4;
    bool plugged = true;
    // The node's group and permission bits, as a udev rule would set them; empty and
    // 0 leave the pseudo-terminal's own.
    std::string group;
    unsigned mode = 0;
};

class SimulatedPad {
public:
    explicit SimulatedPad(PadOptions options = {});
    ~SimulatedPad();
    SimulatedPad(const SimulatedPad&) = delete;
    SimulatedPad& operator=(const SimulatedPad&) = delete;

    // The name the host lists and opens, e.g. /dev/ttyACM0.
    const std::string& port_name() const { return port_name_; }
    // The pseudo-terminal the node is bound to (/dev/pts/N), empty while unplugged.
    std::string device_path() const;

    // Plugging makes a fresh line and forgets what was received; unplugging closes
    // every copy of the master, so the host's open port hangs up.
    void plug();
    void unplug();
    bool is_plugged() const;

    // Sends bytes as the pad. False when unplugged or when the host does not take
    // them within a few seconds.
    bool send(std::string_view bytes);

    // Everything the host sent since the last plug (take_ also forgets it).
    std::string received() const;
    std::string take_received();
    // Waits until the received bytes contain the text.
    bool wait_for_received(std::string_view text, std::chrono::milliseconds timeout) const;

    // Sends `reply` once, from the reading thread, as soon as the received bytes
    // contain `trigger`: a pad that answers without a round trip through the test.
    void answer_when_received(std::string trigger, std::string reply);

    // When each line feed from the host arrived, and when the answer left (benchmarks
    // compare these); cleared with the received bytes.
    using TimePoint = std::chrono::steady_clock::time_point;
    std::vector<TimePoint> line_arrivals() const;
    std::optional<TimePoint> answered_at() const;

    // A pad that stops reading lets the line's buffers fill, so host writes block.
    void stop_reading();
    void resume_reading();

private:
    void read_loop();
    void wake_reader();

    PadOptions options_;
    std::string port_name_;
    std::string tty_folder_;  // the device's folder in the fake sysfs, made at the first plug
    std::string device_path_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::string received_;
    std::vector<TimePoint> line_arrivals_;
    std::string answer_trigger_;
    std::string answer_reply_;
    std::optional<TimePoint> answered_at_;
    bool reading_ = true;
    bool stopping_ = false;

    int master_fd_ = -1;
    int wake_fd_ = -1;
    std::thread reader_;
};

}  // namespace zezo::testing
