#include "layout_upload.h"

#include <algorithm>
#include <memory>

#include "device_discovery.h"
#include "device_problem.h"
#include "line_reader.h"
#include "platform/timer_resolution.h"
#include "port_turn.h"
#include "unicode_white_space.h"

namespace zezo {

namespace {

// The port the listener published, or else the one discovery finds. ConnectionState
// stays locked during discovery so that the listener cannot publish meanwhile.
std::string pad_port_name(ConnectionState& connection, platform::SerialPorts& ports) {
    std::lock_guard lock(connection.mutex);
    if (connection.port_name) return *connection.port_name;
    return find_device_port(ports).value_or("");
}

// The rest at the pace so far, never faster than the pauses alone allow.
std::chrono::milliseconds time_left(std::chrono::steady_clock::duration elapsed, std::size_t written,
                                    std::size_t total) {
    const auto per_line = std::max<std::chrono::steady_clock::duration>(upload_line_pause, elapsed / written);
    return std::chrono::ceil<std::chrono::milliseconds>(per_line * (total - written));
}

// A port in use is no missing right: its holder is named as the device notice names
// it. The prefix stays, so that callers still tell an unreachable pad by it.
std::string open_failure(const std::string& port, const platform::OpenFailure& failure) {
    const DeviceProblem problem = diagnose_open_failure(port, failure);
    const std::string reason =
        problem.kind == DeviceProblem::Kind::busy ? port_in_use(port, problem.holder) + "." : failure.reason;
    return std::string(access_denied_prefix) + reason;
}

}  // namespace

Result<void> upload_in_turn(std::string_view json_data, ConnectionState& connection, platform::SerialPorts& ports,
                            platform::Clock& clock, const UploadProgressReport& report,
                            const std::stop_token& withdraw) {
    // Give the listener time to notice the flag and let go of the port.
    clock.sleep_for(upload_handover_wait);
    if (withdraw.stop_requested()) return Failure{std::string(withdrawn_failure)};

    const std::string name = pad_port_name(connection, ports);
    if (name.empty()) return Failure{std::string(not_connected_failure)};

    platform::OpenedPort opened = ports.open(name, upload_port_timeout);
    if (!opened) return Failure{open_failure(name, opened.error())};
    const std::unique_ptr<platform::SerialPort> port = std::move(opened).value();
    port->set_dtr(true);  // a refusal changes nothing

    const std::string frame = build_frame(json_data);
    const std::vector<std::string_view> lines = frame_lines(frame);
    // Each line gets a slot of one pause from the start of its write, so the pauses
    // do not drift with sleep overshoot (nor with the time the report takes); a write
    // that overruns its slot is still followed by a full pause rather than a
    // catch-up burst. Windows' default timer tick (~15.6 ms) would stretch every
    // pause to it: the upload holds a finer one until it ends.
    [[maybe_unused]] const platform::FineTimerResolution fine_timer;
    const auto start = clock.now();
    auto deadline = start;
    std::string buffer;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        buffer.assign(lines[index]);
        buffer.push_back('\n');
        if (auto written = port->write_all(buffer); !written) return Failure{"Write Error: " + written.error()};
        const auto written = clock.now();
        if (report) report({index + 1, lines.size(), time_left(written - start, index + 1, lines.size())});
        deadline += upload_line_pause;
        if (written > deadline) deadline = written + upload_line_pause;
        clock.sleep_until(deadline);
    }

    // Exactly one line answers; anything the pad sent before it makes it unconfirmed.
    LineReader reader(*port);
    const LineRead answer = reader.read_line();
    if (answer.status != LineRead::Status::line || trim_unicode_white_space(answer.text) != "LAYOUT_OK")
        return Failure{"Macropad did not confirm save."};
    return {};
}

std::string build_frame(std::string_view payload) {
    std::string frame = "LAYOUT_DATA_START\n";
    frame += trim_unicode_white_space(payload);
    frame += "\nLAYOUT_DATA_END\n";
    return frame;
}

std::vector<std::string_view> frame_lines(std::string_view frame) {
    std::vector<std::string_view> lines;
    while (!frame.empty()) {
        const std::size_t feed = frame.find('\n');
        std::string_view line = frame.substr(0, feed);
        if (line.ends_with('\r') && feed != std::string_view::npos) line.remove_suffix(1);
        lines.push_back(line);
        frame.remove_prefix(feed == std::string_view::npos ? frame.size() : feed + 1);
    }
    return lines;
}

Result<void> upload_layout(std::string_view json_data, ConnectionState& connection, WritingLock& writing_lock,
                           platform::SerialPorts& ports, platform::Clock& clock, const UploadProgressReport& report) {
    // The port, opened inside, is closed before the turn lowers the flag, so the
    // listener never finds the flag down while the port is still held.
    const PortTurn turn(writing_lock);
    return upload_in_turn(json_data, connection, ports, clock, report);
}

}  // namespace zezo
