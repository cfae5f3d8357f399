/*
 * Plays serial ports from a script. accept and refuse queue outcomes under a port name, and open
 * takes them from the front, one per call. An accepted outcome is a log shared by the test, the
 * list of opened ports and the port itself: the port draws its reads from the log and records
 * there what was done to it. A test can therefore add reads while the port is open.
 */
#include "fake_serial.h"

#include <algorithm>
#include <cstring>

namespace zezo::testing {

namespace {

class FakePort final : public platform::SerialPort {
public:
    explicit FakePort(std::shared_ptr<FakePortLog> log) : log_(std::move(log)) {}
    ~FakePort() override { log_->closed = true; }

    bool set_dtr(bool asserted) override {
        log_->dtr.push_back(asserted);
        return true;
    }

    platform::ReadResult read(std::span<char> buffer) override {
        ++log_->read_calls;
        if (log_->reads.empty()) return {platform::ReadResult::Status::timeout, 0, 0, {}};
        FakeRead& next = log_->reads.front();
        if (next.status != platform::ReadResult::Status::data) {
            // Copied out before the pop, which destroys the entry `next` refers to. The text is
            // empty when the scripted os_error is 0.
            platform::ReadResult result{next.status, 0, next.os_error, next.os_error ? "scripted failure" : ""};
            log_->reads.pop_front();
            return result;
        }
        // "hello" read into a two-byte buffer comes as "he", "ll" and "o"; the entry leaves the
        // queue only with the last piece.
        const std::size_t count = std::min(buffer.size(), next.bytes.size());
        std::memcpy(buffer.data(), next.bytes.data(), count);
        next.bytes.erase(0, count);
        if (next.bytes.empty()) log_->reads.pop_front();
        return {platform::ReadResult::Status::data, count, 0, {}};
    }

    // Scripted reads are ready at once; with none left the pad is quiet, and the wait
    // ends as if woken, so that a single-threaded test never blocks.
    bool wait_for_input(platform::Wakeup& wakeup) override {
        // A scripted time-out or error counts as ready too, so that the next read delivers it.
        if (!log_->reads.empty()) return true;
        ++log_->idle_waits;
        wakeup.consume();
        return false;
    }

    Result<void> write_all(std::string_view bytes) override {
        if (log_->on_write) {
            // The index counts the writes that succeeded. A failed write is not recorded, so a
            // retry is called with the same index.
            if (auto error = log_->on_write(log_->writes.size())) return Failure{std::move(*error)};
        }
        log_->writes.emplace_back(bytes);
        return {};
    }

private:
    std::shared_ptr<FakePortLog> log_;
};

}  // namespace

std::shared_ptr<FakePortLog> FakeSerialPorts::accept(const std::string& name, std::deque<FakeRead> reads) {
    auto log = std::make_shared<FakePortLog>();
    log->name = name;
    log->reads = std::move(reads);
    outcomes_[name].push_back(log);
    return log;
}

void FakeSerialPorts::refuse(const std::string& name, std::string error) {
    platform::OpenFailure failure;
    failure.reason = std::move(error);
    refuse(name, std::move(failure));
}

void FakeSerialPorts::refuse(const std::string& name, platform::OpenFailure failure) {
    outcomes_[name].push_back(std::move(failure));
}

std::optional<std::vector<platform::PortInfo>> FakeSerialPorts::list() {
    ++list_calls;
    // Copied before the hook runs, so a change the hook makes to `listing` shows only in the next
    // call.
    auto listed = listing;
    if (after_listing) after_listing();
    return listed;
}

platform::OpenedPort FakeSerialPorts::open(const std::string& name, std::chrono::milliseconds timeout) {
    opened_names.push_back(name);
    // A name never scripted gets an empty queue here, and so fails just like one whose outcomes
    // are used up.
    auto& queue = outcomes_[name];
    if (queue.empty()) {
        platform::OpenFailure missing;
        missing.reason = "no such port";
        return Failure{std::move(missing)};
    }
    auto outcome = std::move(queue.front());
    queue.pop_front();
    if (auto* failure = std::get_if<platform::OpenFailure>(&outcome)) return Failure{std::move(*failure)};
    auto log = std::get<std::shared_ptr<FakePortLog>>(std::move(outcome));
    log->timeout = timeout;
    // The list takes its own share before the log is moved into the port, which keeps the log
    // alive after the port is gone.
    opened_ports.push_back(log);
    return std::unique_ptr<platform::SerialPort>(std::make_unique<FakePort>(std::move(log)));
}

platform::PortInfo usb_port(std::string name, std::uint16_t vendor_id, std::uint16_t product_id) {
    return {std::move(name), platform::PortKind::usb, vendor_id, product_id};
}

platform::PortInfo other_port(std::string name, platform::PortKind kind) { return {std::move(name), kind}; }

}  // namespace zezo::testing
