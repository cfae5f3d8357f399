#include "device_listener.h"

#include <thread>

#include "device_discovery.h"
#include "unicode_white_space.h"

namespace zezo {

namespace {
constexpr std::string_view launch_prefix = "LAUNCH_APP:";
}

std::optional<std::string> launch_path(std::string_view line) {
    if (!line.starts_with(launch_prefix)) return std::nullopt;
    std::string without_prefix;
    for (std::size_t at = 0;;) {
        const std::size_t found = line.find(launch_prefix, at);
        without_prefix.append(line.substr(at, found - at));
        if (found == std::string_view::npos) break;
        at = found + launch_prefix.size();
    }
    return std::string(trim_unicode_white_space(without_prefix));
}

DeviceListener::DeviceListener(std::shared_ptr<ConnectionState> state, std::shared_ptr<WritingLock> writing_lock,
                               platform::SerialPorts& ports, platform::Clock& clock, Launcher launch,
                               std::shared_ptr<Activity> activity)
    : connection_(std::move(state)),
      writing_lock_(std::move(writing_lock)),
      ports_(ports),
      clock_(clock),
      launch_(std::move(launch)),
      activity_(std::move(activity)) {}

void DeviceListener::run() {
    for (;;) step();
}

void DeviceListener::step() {
    switch (state_) {
    case State::checking: state_ = upload_waiting() ? State::yielding : State::searching; break;
    case State::yielding:
        clock_.sleep_for(yield_pause);
        state_ = State::checking;
        break;
    case State::searching: search(); break;
    case State::connected: serve(); break;
    case State::resting:
        clock_.sleep_for(rest_pause);
        state_ = State::checking;
        break;
    }
}

bool DeviceListener::upload_waiting() const {
    std::lock_guard lock(writing_lock_->mutex);
    return writing_lock_->writing;
}

void DeviceListener::search() {
    // Read before the listing, so that a port coming during it changes the next mark.
    const auto mark = ports_.change_mark();
    if (mark && mark == fruitless_mark_ && searches_skipped_ < searches_skipped_at_most) {
        ++searches_skipped_;
        state_ = State::resting;
        return;
    }
    searches_skipped_ = 0;
    const auto device = find_device(ports_);
    fruitless_mark_ = device ? std::nullopt : mark;
    std::optional<DeviceProblem> problem;
    if (device) {
        platform::OpenedPort opened = ports_.open(device->name, read_timeout);
        if (opened)
            port_ = std::move(opened).value();
        else
            problem = diagnose_open_failure(device->name, opened.error());
    }
    if (!port_) {
        if (problem && activity_) activity_->pad_would_not_open(*problem);
        disconnect(std::move(problem));
        return;
    }
    port_->set_dtr(true);  // some boards only talk once DTR is up; a refusal changes nothing
    port_name_ = device->name;
    publish(device->name);
    if (activity_) activity_->pad_connected(*device);
    reader_.emplace(*port_, &writing_lock_->port_wanted);
    state_ = State::connected;
}

void DeviceListener::serve() {
    // Checked before every read; the read of a line's first byte ends as soon as the
    // flag rises. Lines already taken from the port are handled first: bytes not yet
    // read wait in the port's buffer for the next holder, these would be lost.
    if (upload_waiting() && !reader_->has_unread()) {
        disconnect();
        return;
    }
    const LineRead read = reader_->read_line();
    switch (read.status) {
    case LineRead::Status::line:
        if (auto path = launch_path(read.text))
            launch_(*path);
        else if (activity_)
            activity_->ignored_line(read.text);
        break;
    case LineRead::Status::too_long:
    case LineRead::Status::timed_out: break;
    case LineRead::Status::failed:
        if (activity_) {
            if (read.invalid_text)
                activity_->invalid_text(port_name_);
            else
                activity_->pad_unplugged(port_name_);
        }
        disconnect();
        break;
    }
}

void DeviceListener::disconnect(std::optional<DeviceProblem> problem) {
    reader_.reset();
    port_.reset();
    publish(std::nullopt, std::move(problem));
    state_ = State::resting;
}

void DeviceListener::publish(std::optional<std::string> port_name, std::optional<DeviceProblem> problem) {
    bool changed;
    {
        std::lock_guard lock(connection_->mutex);
        changed = connection_->port_name != port_name || connection_->problem != problem;
        connection_->port_name = std::move(port_name);
        connection_->problem = std::move(problem);
    }
    // Without a pad every rest ends here again: waiters wake only for a real change.
    if (changed) connection_->changed.notify_all();
}

void watch_connection(std::shared_ptr<ConnectionState> state,
                      std::function<void(const ConnectionStatus& status)> changed) {
    std::thread([state = std::move(state), changed = std::move(changed)] {
        const auto current = [&] { return ConnectionStatus{state->port_name, state->problem}; };
        std::unique_lock lock(state->mutex);
        for (;;) {
            const ConnectionStatus told = current();
            lock.unlock();
            changed(told);
            lock.lock();
            state->changed.wait(lock, [&] { return current() != told; });
        }
    }).detach();
}

void start_device_listener(std::shared_ptr<ConnectionState> state, std::shared_ptr<WritingLock> writing_lock,
                           DeviceListener::Launcher launch, std::shared_ptr<Activity> activity) {
    // If the thread cannot be created, std::thread throws and the process ends.
    std::thread([state = std::move(state), writing_lock = std::move(writing_lock), launch = std::move(launch),
                 activity = std::move(activity)] {
        DeviceListener(state, writing_lock, platform::system_serial_ports(), platform::system_clock(), launch, activity)
            .run();
    }).detach();
}

}  // namespace zezo
