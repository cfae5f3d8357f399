#pragma once
// Serial seam: the few verbs the device link needs, modelled on libserialport.
// The real implementation wraps libserialport; tests script a fake.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/wakeup.h"
#include "result.h"

namespace zezo::platform {

enum class PortKind { usb, pci, bluetooth, unknown };

struct PortInfo {
    std::string name;
    PortKind kind = PortKind::unknown;
    std::uint16_t vendor_id = 0;   // USB ports only
    std::uint16_t product_id = 0;  // USB ports only
};

struct ReadResult {
    // timeout: no byte within the port's time-out, or a system error that means a
    // time-out. error: anything else, a vanished device among them.
    enum class Status { data, timeout, error };
    Status status = Status::timeout;
    std::size_t count = 0;  // bytes stored, for data
    int os_error = 0;       // the system's error code, for error (0 when unknown)
    std::string message;    // description, for error
};

// An open port; destroying it closes the port.
class SerialPort {
public:
    virtual ~SerialPort() = default;
    virtual bool set_dtr(bool asserted) = 0;
    // Returns as soon as at least one byte is waiting; with none, waits up to the
    // port's time-out for the first byte.
    virtual ReadResult read(std::span<char> buffer) = 0;
    // Waits, with no time-out, until a byte is waiting, the port fails or `wakeup` is
    // signalled. True when a read would now return at once; false when woken (the
    // signal is then consumed). A quiet pad so costs nothing while nobody needs the port.
    virtual bool wait_for_input(Wakeup& wakeup) = 0;
    // Writes every byte within the port's time-out; a failure is its text.
    virtual Result<void> write_all(std::string_view bytes) = 0;
};

// A process that has a port open.
struct PortHolder {
    int process_id = 0;
    std::string program;  // its name as the system shows it

    bool operator==(const PortHolder&) const = default;
};

// Why a port would not open.
struct OpenFailure {
    std::string reason;    // the failure's description
    std::error_code code;  // the system's error behind it, when there is one
    // Learned while failing, so that the user can be told the fix: the group whose
    // members may open the port and whether the package's device rule, which gives
    // access, is installed (refused access), and the processes that have it open, as
    // far as this user may see them (port in use).
    std::optional<std::string> access_group;
    bool device_rule_installed = false;
    std::vector<PortHolder> holders;
};

using OpenedPort = Result<std::unique_ptr<SerialPort>, OpenFailure>;

// Lists and opens ports: 115200 8N1, no flow control, exclusive access, DTR high and
// RTS low.
class SerialPorts {
public:
    virtual ~SerialPorts() = default;
    // Empty when the listing itself fails.
    virtual std::optional<std::vector<PortInfo>> list() = 0;
    virtual OpenedPort open(const std::string& name, std::chrono::milliseconds timeout) = 0;
    // The failure an open would meet (refused rights, another holder), or nothing when
    // none shows. Where the system tells it without an open, nothing is opened: an open
    // moves the pad's DTR and RTS, and its close discards what the pad sent meanwhile.
    // Elsewhere only an open tells, and this opens.
    virtual std::optional<OpenFailure> obstacle(const std::string& name) {
        OpenedPort opened = open(name, std::chrono::milliseconds(1));
        if (opened) return std::nullopt;
        return std::move(opened).error();
    }
    // A mark that changes whenever a port may have come or gone, read at far less cost
    // than a listing; nothing where the system gives no such sign.
    virtual std::optional<std::int64_t> change_mark() { return std::nullopt; }
};

// The machine's ports: through libserialport, or on Windows the Win32 API.
SerialPorts& system_serial_ports();

}  // namespace zezo::platform
