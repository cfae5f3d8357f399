#pragma once
// The layout upload: takes the pad's port from the device listener, sends the layout
// framed line by line, and waits for the pad's confirmation.

#include <chrono>
#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "result.h"
#include "shared_state.h"

namespace zezo {

inline constexpr std::chrono::milliseconds upload_handover_wait{600};
inline constexpr std::chrono::milliseconds upload_line_pause{10};
inline constexpr std::chrono::milliseconds upload_port_timeout{5000};

// The failures that mean the pad could not be reached at all (no pad, or its port
// would not open), as opposed to a pad that did not take the layout.
inline constexpr std::string_view not_connected_failure = "Macropad not connected.";
inline constexpr std::string_view access_denied_prefix = "Access Denied: ";
// An upload given up by whoever asked for it before its frame began: nothing was sent.
inline constexpr std::string_view withdrawn_failure = "The upload was withdrawn before it began.";

// How far an upload has got: the frame's lines written so far, out of all of them,
// and an estimate of the time the rest takes at the pace so far.
struct UploadProgress {
    std::size_t lines_written = 0;
    std::size_t total_lines = 0;
    std::chrono::milliseconds time_left{0};

    bool operator==(const UploadProgress&) const = default;
};

// Told after every line written, on the upload's thread; it must return at once.
using UploadProgressReport = std::function<void(const UploadProgress&)>;

// "LAYOUT_DATA_START", the payload trimmed of Unicode white space, "LAYOUT_DATA_END",
// each ended by a line feed.
std::string build_frame(std::string_view payload);

// The frame's lines, without their line feeds: a carriage return right before a line
// feed goes with it; empty lines stay; the final line feed adds no empty line.
std::vector<std::string_view> frame_lines(std::string_view frame);

// Uploads one layout payload: a success when the pad confirmed it, else the
// failure's text for the user. Waits for uploads already running or queued; WritingLock is
// false again when no upload holds or waits for the port, and the port is closed on
// every way out. `report`, when given, hears how the frame's lines go out.
Result<void> upload_layout(std::string_view json_data, ConnectionState& connection, WritingLock& writing_lock,
                           platform::SerialPorts& ports, platform::Clock& clock,
                           const UploadProgressReport& report = {});

// The same within a turn at the port that the caller holds (a PortTurn), so that what
// follows from the outcome happens before the port's next turn. `withdraw`, asked for
// before the port is opened, gives the upload up (withdrawn_failure); from then on
// the upload runs to its end.
Result<void> upload_in_turn(std::string_view json_data, ConnectionState& connection, platform::SerialPorts& ports,
                            platform::Clock& clock, const UploadProgressReport& report = {},
                            const std::stop_token& withdraw = {});

}  // namespace zezo
