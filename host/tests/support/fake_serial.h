#pragma once
// Scripted serial ports: a listing, the outcome of each open, and for each opened
// port the bytes and failures its reads return. Records what the code did.

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/serial_port.h"

namespace zezo::testing {

// One scripted read: bytes (split over several reads when the caller's buffer is
// smaller), a time-out, or a failure.
struct FakeRead {
    platform::ReadResult::Status status = platform::ReadResult::Status::timeout;
    std::string bytes;
    int os_error = 0;

    static FakeRead data(std::string bytes) { return {platform::ReadResult::Status::data, std::move(bytes), 0}; }
    static FakeRead timeout() { return {}; }
    static FakeRead error(int os_error = 0) { return {platform::ReadResult::Status::error, {}, os_error}; }
};

// What happened to one opened port. Outlives the port, so tests can look after it closed.
struct FakePortLog {
    std::string name;
    std::chrono::milliseconds timeout{};
    std::deque<FakeRead> reads;  // once empty, every read times out (a quiet pad)
    std::size_t read_calls = 0;
    std::size_t idle_waits = 0;  // waits for input that found nothing scripted (woken)
    std::vector<std::string> writes;
    std::vector<bool> dtr;
    bool closed = false;
    // Called before each write with its index; a text makes that write fail with it.
    std::function<std::optional<std::string>(std::size_t)> on_write;
};

class FakeSerialPorts : public platform::SerialPorts {
public:
    // Empty makes the listing fail.
    std::optional<std::vector<platform::PortInfo>> listing = std::vector<platform::PortInfo>{};
    int list_calls = 0;
    std::optional<std::int64_t> mark;  // what change_mark gives
    // Runs once each listing is taken: what it changes came while the ports were listed.
    std::function<void()> after_listing;
    std::vector<std::string> opened_names;                   // every open asked for, in order
    std::vector<std::shared_ptr<FakePortLog>> opened_ports;  // the opens that succeeded

    // The next open of `name` succeeds; the returned log scripts and records that port.
    std::shared_ptr<FakePortLog> accept(const std::string& name, std::deque<FakeRead> reads = {});
    // The next open of `name` fails with `error`, or with that failure and what it
    // learned. Opens of names with nothing scripted fail too.
    void refuse(const std::string& name, std::string error);
    void refuse(const std::string& name, platform::OpenFailure failure);

    std::optional<std::vector<platform::PortInfo>> list() override;
    platform::OpenedPort open(const std::string& name, std::chrono::milliseconds timeout) override;
    std::optional<std::int64_t> change_mark() override { return mark; }

private:
    std::map<std::string, std::deque<std::variant<std::shared_ptr<FakePortLog>, platform::OpenFailure>>> outcomes_;
};

// A USB port of the pad's vendor, and other listing entries.
platform::PortInfo usb_port(std::string name, std::uint16_t vendor_id = 0x239A, std::uint16_t product_id = 0x8101);
platform::PortInfo other_port(std::string name, platform::PortKind kind);

}  // namespace zezo::testing
