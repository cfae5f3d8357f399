#pragma once
// The activity: what the pad asked for and what came of it, the pad's comings and
// goings, and the uploads, so that a user can see why a key did nothing. Kept in
// memory only, never written to disk: the newest `capacity` events, the oldest
// dropped first. It only watches; nothing it holds changes what the listener or a
// command does. When the process becomes the other program of the pair, the events
// go with the claim (`handover_text`, `restore`).
//
// Each event is a JSON object: {"id", "revision", "time" (ms since the epoch, UTC),
// "kind", "outcome" ("ok", "failed" or "ignored"), ...} with, by kind:
//   "connected"     "port", "vendor", "product" (four hex digits each)
//   "disconnected"  "port", "reason" (null: unplugged; else the device notice's words)
//   "launch"        "path", "key" ({"layer", "key", "name"} or null), "result"
//                   ("started", "notFound", "notAllowed", "notAProgram",
//                   "openerFailed", "couldNotStart", "nothingToStart"), "pid", "detail"
//   "upload"        "source" ("window", "commandLine"), "error" (null: confirmed),
//                   "lines", "durationMs"
//   "ignoredLines"  "count" (lines within a minute of the first), "first" (its text,
//                   cut at 200 characters)
//   "invalidText"   "port": a line that was not valid UTF-8 (the port is opened again)

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "device_problem.h"
#include "layout_model.h"
#include "platform/serial_port.h"
#include "shortcuts.h"
#include "upload_and_back_up.h"

namespace zezo {

using ActivityEvent = nlohmann::ordered_json;

enum class UploadSource { window, command_line };

class Activity {
public:
    static constexpr std::size_t capacity = 500;
    // Ignored lines are counted in one event per this long from its first line.
    static constexpr std::chrono::minutes ignored_lines_window{1};
    static constexpr std::size_t ignored_line_shown = 200;  // characters

    using Now = std::function<std::chrono::system_clock::time_point()>;
    // The newest confirmed layout's stored text, read when a launch first needs it.
    using LayoutSource = std::function<std::optional<std::string>()>;

    explicit Activity(
        Now now = [] { return std::chrono::system_clock::now(); }, LayoutSource layout_source = {});

    // The listener's observations. A connection event repeats nothing already said:
    // the listener lets go of the port for every upload and comes back to it.
    void pad_connected(const platform::PortInfo& port);
    void pad_unplugged(const std::string& port);
    void pad_would_not_open(const DeviceProblem& problem);
    void launched(const std::string& path, const LaunchOutcome& outcome);
    void ignored_line(std::string_view line);
    void invalid_text(const std::string& port);

    // An upload of `payload` and how it went; once the pad confirmed it, launches name
    // the keys of `stored_layout` (when given).
    void uploaded(UploadSource source, const UploadOutcome& outcome, std::string_view payload,
                  std::string_view stored_layout);
    // The layout the pad confirmed last (its stored text): launches name its keys.
    void layout_confirmed(std::string_view stored_layout);

    // Events added or changed after `revision`, oldest first.
    std::vector<ActivityEvent> changes_since(std::uint64_t revision) const;
    // The same, waiting until there is one, `stop` is asked for or `deadline` passes.
    std::vector<ActivityEvent> wait_for_changes(std::uint64_t revision, const std::stop_token& stop,
                                                std::chrono::steady_clock::time_point deadline) const;
    std::vector<ActivityEvent> events() const { return changes_since(0); }

    // Hears every event as it is added or changed, on the thread that records it,
    // after the store's lock is let go. May be set at any time.
    void on_change(std::function<void(const ActivityEvent& event)> listener);

    // Everything the next program of this process needs to go on where this one ends.
    std::string handover_text() const;
    // Takes over what handover_text gave; text that is not such is ignored.
    void restore(std::string_view text);

private:
    void add(ActivityEvent event);
    // Stamps and stores, or replaces the event of the same id; under the lock.
    ActivityEvent& store(ActivityEvent event);
    void tell(const ActivityEvent& event);
    std::optional<nlohmann::ordered_json> bound_key(const std::string& path);

    Now now_;
    LayoutSource layout_source_;
    std::mutex listener_mutex_;
    std::function<void(const ActivityEvent&)> listener_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<ActivityEvent> events_;  // oldest first
    std::uint64_t next_id_ = 1;
    std::uint64_t revision_ = 0;
    // What the connection events last said: nothing, or the port connected or refused.
    std::string connection_said_;
    // The ignored-lines event being counted, and when its first line came.
    std::optional<std::uint64_t> ignored_id_;
    std::chrono::system_clock::time_point ignored_since_;
    std::optional<Layout> layout_;
    bool layout_asked_ = false;
};

// This process's activity: launches name the keys of the newest backup, the layout
// the pad last confirmed from this computer.
std::shared_ptr<Activity> make_activity();

// Starts what the pad asks for, as launch_app does, and then tells `activity` how it went.
std::function<void(const std::string& app_path)> recording_launcher(std::shared_ptr<Activity> activity);

}  // namespace zezo
