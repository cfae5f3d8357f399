// The serial seam over libserialport.
//
// libserialport neither makes a port exclusive nor notices a hang-up on its own, so
// this file adds both: a look for other programs that have the node open (a terminal
// program, cat, another instance) before the one open of the port, an advisory flock and
// TIOCEXCL on the descriptor that is kept (TIOCEXCL alone does not stop a second instance
// running as root), and a read that asks the driver how many bytes are waiting,
// which fails once the device is gone, instead of trusting a blocking read that
// reports a hang-up as a silent time-out.

#include "platform/serial_port.h"

#include "platform/device_node.h"

#include <libserialport.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

namespace zezo::platform {

namespace {

struct SystemError {
    int os_error = 0;
    std::string message;
};

// Describes a failed libserialport call; only SP_ERR_FAIL carries a system error.
SystemError describe(sp_return code) {
    switch (code) {
    case SP_ERR_FAIL: {
        SystemError failure{sp_last_error_code(), {}};
        char* text = sp_last_error_message();
        failure.message = text ? text : "Unknown error";
        sp_free_error_message(text);
        return failure;
    }
    case SP_ERR_ARG: return {0, "No such serial port"};
    case SP_ERR_MEM: return {ENOMEM, std::strerror(ENOMEM)};
    case SP_ERR_SUPP: return {0, "Operation not supported by the port"};
    default: return {0, "Unknown error"};
    }
}

SystemError system_failure(int error) { return {error, std::strerror(error)}; }

// A failed open, with what the user needs to fix it. Asking costs a look at the
// node, or at the programs that hold a port in use (unless `holders` names them
// already), and never opens the port.
OpenFailure refused(const std::string& name, SystemError failure, NodeHolders& node_holders,
                    std::vector<PortHolder> holders = {}) {
    OpenFailure result;
    result.reason = std::move(failure.message);
    if (failure.os_error != 0) result.code = std::error_code(failure.os_error, std::system_category());
    if (result.code == std::errc::device_or_resource_busy) {
        result.holders = holders.empty() ? node_holders.of_busy_port(name) : std::move(holders);
        return result;
    }
    node_holders.forget();
    if (result.code == std::errc::permission_denied || result.code == std::errc::operation_not_permitted) {
        result.access_group = device_node_access_group(name);
        result.device_rule_installed = device_rule_installed();
    }
    return result;
}

unsigned int to_library_timeout(std::chrono::milliseconds timeout) {
    // libserialport reads a time-out of 0 as "wait for ever".
    return static_cast<unsigned int>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 1, UINT_MAX));
}

class LibserialportPort final : public SerialPort {
public:
    LibserialportPort(sp_port* port, sp_event_set* events, std::chrono::milliseconds timeout)
        : port_(port), events_(events), timeout_(timeout) {}

    ~LibserialportPort() override {
        // The exclusive flag lives on the tty, not on our descriptor: clear it so a
        // descriptor that outlives ours elsewhere does not keep the port barred.
        int fd = -1;
        if (sp_get_port_handle(port_, &fd) == SP_OK && fd >= 0) ::ioctl(fd, TIOCNXCL);
        sp_free_event_set(events_);
        sp_close(port_);
        sp_free_port(port_);
    }

    bool set_dtr(bool asserted) override { return sp_set_dtr(port_, asserted ? SP_DTR_ON : SP_DTR_OFF) == SP_OK; }

    ReadResult read(std::span<char> buffer) override {
        const auto deadline = std::chrono::steady_clock::now() + timeout_;
        for (;;) {
            // Byte counts come back in an sp_return, whose enumerators are only the error
            // codes; held as an enum, a count is outside its range (undefined behaviour).
            // A hung-up device makes this fail, where a read would only return nothing.
            const int waiting = sp_input_waiting(port_);
            if (waiting < 0) return error(static_cast<sp_return>(waiting));
            if (waiting > 0) {
                const std::size_t wanted = std::min(buffer.size(), static_cast<std::size_t>(waiting));
                const int got = sp_nonblocking_read(port_, buffer.data(), wanted);
                if (got < 0) return error(static_cast<sp_return>(got));
                if (got > 0) return {ReadResult::Status::data, static_cast<std::size_t>(got), 0, {}};
            }
            const auto remaining =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (remaining.count() <= 0) return {};
            const sp_return waited = sp_wait(events_, to_library_timeout(remaining));
            if (waited < 0) return error(waited);
        }
    }

    bool wait_for_input(Wakeup& wakeup) override {
        int fd = -1;
        if (sp_get_port_handle(port_, &fd) != SP_OK) return true;  // the read reports the failure
        std::array<pollfd, 2> watched{{{fd, POLLIN, 0}, {wakeup.native_handle(), POLLIN, 0}}};
        for (;;) {
            // A hang-up shows as POLLHUP or POLLERR; the read that follows reports it.
            if (::poll(watched.data(), watched.size(), -1) < 0) {
                if (errno == EINTR) continue;
                return true;
            }
            if (watched[0].revents != 0) return true;
            if (wakeup.consume()) return false;
        }
    }

    Result<void> write_all(std::string_view bytes) override {
        if (bytes.empty()) return {};
        const int written =
            sp_blocking_write(port_, bytes.data(), bytes.size(), to_library_timeout(timeout_));  // a count
        if (written < 0) return Failure{describe(static_cast<sp_return>(written)).message};
        if (static_cast<std::size_t>(written) < bytes.size()) {
            return Failure{"Write timed out after " + std::to_string(timeout_.count()) + " ms (" +
                           std::to_string(written) + " of " + std::to_string(bytes.size()) + " bytes sent)"};
        }
        return {};
    }

private:
    static ReadResult error(sp_return code) {
        SystemError failure = describe(code);
        const auto status = failure.os_error == ETIMEDOUT ? ReadResult::Status::timeout : ReadResult::Status::error;
        return {status, 0, failure.os_error, std::move(failure.message)};
    }

    sp_port* port_;
    sp_event_set* events_;
    std::chrono::milliseconds timeout_;
};

// 115200 8N1; no flow control of any kind; RTS low. DTR stays high as the open left
// it: a pad that watches DTR sees one rise per connection, not a drop before it.
sp_return configure(sp_port* port) {
    sp_port_config* config = nullptr;
    sp_return result = sp_new_config(&config);
    if (result != SP_OK) return result;
    for (sp_return step : {
             sp_set_config_baudrate(config, 115200),
             sp_set_config_bits(config, 8),
             sp_set_config_parity(config, SP_PARITY_NONE),
             sp_set_config_stopbits(config, 1),
             sp_set_config_xon_xoff(config, SP_XONXOFF_DISABLED),
             sp_set_config_rts(config, SP_RTS_OFF),
             sp_set_config_cts(config, SP_CTS_IGNORE),
             sp_set_config_dtr(config, SP_DTR_ON),
             sp_set_config_dsr(config, SP_DSR_IGNORE),
         }) {
        if (step != SP_OK && result == SP_OK) result = step;
    }
    if (result == SP_OK) result = sp_set_config(port, config);
    sp_free_config(config);
    return result;
}

class LibserialportPorts final : public SerialPorts {
public:
    std::optional<std::vector<PortInfo>> list() override {
        sp_port** ports = nullptr;
        if (sp_list_ports(&ports) != SP_OK) return std::nullopt;
        std::vector<PortInfo> listing;
        for (sp_port** entry = ports; *entry; ++entry) {
            PortInfo info;
            info.name = sp_get_port_name(*entry);
            switch (sp_get_port_transport(*entry)) {
            case SP_TRANSPORT_USB: {
                info.kind = PortKind::usb;
                int vendor = 0;
                int product = 0;
                if (sp_get_port_usb_vid_pid(*entry, &vendor, &product) == SP_OK) {
                    info.vendor_id = static_cast<std::uint16_t>(vendor);
                    info.product_id = static_cast<std::uint16_t>(product);
                }
                break;
            }
            case SP_TRANSPORT_BLUETOOTH: info.kind = PortKind::bluetooth; break;
            // libserialport does not tell a PCI card from any other built-in port.
            default: info.kind = PortKind::unknown; break;
            }
            listing.push_back(std::move(info));
        }
        sp_free_port_list(ports);
        return listing;
    }

    // Every port has its node in /dev, which the system changes as ports come and go.
    // The mark joins the time /dev last changed with its size (a tmpfs counts its
    // entries in it), so that two changes within one tick of the file system's coarse
    // clock still change it.
    std::optional<std::int64_t> change_mark() override {
        struct stat devices {};
        if (::stat("/dev", &devices) != 0) return std::nullopt;
        constexpr std::int64_t time_bits = (std::int64_t{1} << 40) - 1;  // 18 minutes of nanoseconds
        const std::int64_t changed_at = std::int64_t{devices.st_mtim.tv_sec} * 1'000'000'000 + devices.st_mtim.tv_nsec;
        return (std::int64_t{devices.st_size} << 40) | (changed_at & time_bits);
    }

    OpenedPort open(const std::string& name, std::chrono::milliseconds timeout) override {
        sp_port* port = nullptr;
        if (sp_return found = sp_get_port_by_name(name.c_str(), &port); found != SP_OK) {
            return Failure{refused(name, describe(found), holders_)};
        }
        // Every open of a tty raises DTR and RTS, under whoever holds it: a port in use
        // is told by its holders and never opened.
        if (auto blocked = obstacle(name)) {
            sp_free_port(port);
            return Failure{std::move(*blocked)};
        }
        if (sp_return opened = sp_open(port, SP_MODE_READ_WRITE); opened != SP_OK) {
            SystemError failure = describe(opened);
            sp_free_port(port);
            return Failure{refused(name, std::move(failure), holders_)};
        }
        // The lock and the exclusive flag go on the descriptor that is kept: a second
        // descriptor would be a second open, moving the lines once more.
        std::optional<SystemError> failure;
        int fd = -1;
        if (sp_get_port_handle(port, &fd) != SP_OK || fd < 0) {
            failure = system_failure(EBADF);
        } else {
            // Not inherited when the process becomes the other program of the pair: the
            // port must close there, so that program can open it afresh.
            ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
            // Held by another instance (one this user may not look into): busy. TIOCEXCL
            // alone does not stop a second instance running as root.
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
                failure = system_failure(errno == EWOULDBLOCK ? EBUSY : errno);
            else if (::ioctl(fd, TIOCEXCL) != 0)
                failure = system_failure(errno);
        }
        if (!failure) {
            if (sp_return configured = configure(port); configured != SP_OK) failure = describe(configured);
        }
        sp_event_set* events = nullptr;
        if (!failure) {
            if (sp_return made = sp_new_event_set(&events); made != SP_OK) failure = describe(made);
        }
        if (!failure) {
            const auto mask = static_cast<sp_event>(SP_EVENT_RX_READY | SP_EVENT_ERROR);
            if (sp_return added = sp_add_port_events(events, port, mask); added != SP_OK) failure = describe(added);
        }
        if (failure) {
            if (events) sp_free_event_set(events);
            sp_close(port);
            sp_free_port(port);
            return Failure{refused(name, std::move(*failure), holders_)};
        }
        holders_.forget();
        return std::unique_ptr<SerialPort>(std::make_unique<LibserialportPort>(port, events, timeout));
    }

    std::optional<OpenFailure> obstacle(const std::string& name) override {
        if (::access(name.c_str(), R_OK | W_OK) != 0) return refused(name, system_failure(errno), holders_);
        // A program that opened the port without a lock would share the pad's lines
        // with us, each reading some: the port is in use while another process has it.
        if (auto holders = holders_.others(name); !holders.empty())
            return refused(name, system_failure(EBUSY), holders_, std::move(holders));
        return std::nullopt;
    }

private:
    NodeHolders holders_{system_clock()};
};

}  // namespace

SerialPorts& system_serial_ports() {
    static LibserialportPorts ports;
    return ports;
}

}  // namespace zezo::platform
