/*
 * Turns what the listener and the uploads report into JSON events and keeps them in events_.
 * Reports other than ignored lines go through add, which has store stamp the event under mutex_,
 * then wakes waiters and calls the listener with that lock released; ignored_line does these steps
 * itself because it may change an event already held. Each stored or changed event takes the next
 * revision, so a reader asks for what came after the last one it saw. Launches are matched to keys
 * through layout_, filled by a confirmed upload or read once from the layout source.
 */
#include "activity.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "backups.h"
#include "bounded_json.h"
#include "layout_file_check.h"
#include "layout_upload.h"

namespace zezo {

namespace {

// Four digits and the terminating zero fill the buffer exactly, and 16 bits cannot need more:
// 0x2E8 gives "02e8".
std::string hex4(std::uint16_t value) {
    char text[5];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

// launch_result_words compares with these exact words and takes an unknown one for a program that
// could not be started, so both change together.
std::string_view result_name(LaunchOutcome::Result result) {
    using Result = LaunchOutcome::Result;
    switch (result) {
    case Result::started: return "started";
    case Result::not_found: return "notFound";
    case Result::not_allowed: return "notAllowed";
    case Result::not_a_program: return "notAProgram";
    case Result::opener_failed: return "openerFailed";
    case Result::could_not_start: return "couldNotStart";
    case Result::nothing_to_start: break;
    }
    return "nothingToStart";
}

// The first `characters` code points of valid UTF-8.
std::string first_characters(std::string_view text, std::size_t characters) {
    std::size_t seen = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // Bytes of the form 10xxxxxx continue a character, the others begin one. The cut falls
        // before the lead byte after the last wanted character, so none is split: for "aéb" and 2,
        // the lead bytes at 0 and 1 raise seen to 2, and the "b" at 3 returns the first three
        // bytes.
        if ((byte & 0xC0) != 0x80 && seen++ == characters) return std::string(text.substr(0, at));
    }
    return std::string(text);
}

std::string without_line_end(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return std::string(line);
}

nlohmann::ordered_json text_or_null(const std::string& text) {
    return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
}

}  // namespace

Activity::Activity(Now now, LayoutSource layout_source)
    : now_(std::move(now)), layout_source_(std::move(layout_source)) {}

void Activity::on_change(std::function<void(const ActivityEvent& event)> listener) {
    std::lock_guard lock(listener_mutex_);
    listener_ = std::move(listener);
}

void Activity::pad_connected(const platform::PortInfo& port) {
    {
        std::lock_guard lock(mutex_);
        // Only the port's name is compared. The block ends before add, which locks mutex_ itself:
        // a std::mutex must not be locked twice by one thread.
        if (connection_said_ == "connected " + port.name) return;
        connection_said_ = "connected " + port.name;
    }
    add({{"kind", "connected"},
         {"outcome", "ok"},
         {"port", port.name},
         {"vendor", hex4(port.vendor_id)},
         {"product", hex4(port.product_id)}});
}

void Activity::pad_unplugged(const std::string& port) {
    {
        std::lock_guard lock(mutex_);
        // With nothing said any more, the next connection on the same port is told again.
        connection_said_.clear();
    }
    add({{"kind", "disconnected"}, {"outcome", "ok"}, {"port", port}, {"reason", nullptr}});
}

void Activity::pad_would_not_open(const DeviceProblem& problem) {
    // The listener tries again every few seconds: the same reason is told once.
    {
        std::lock_guard lock(mutex_);
        // The prefix keeps a refusal apart from a connection on the same port; a changed reason
        // gives a different text and is told.
        const std::string said = "refused " + problem.port + "\n" + problem.detail;
        if (connection_said_ == said) return;
        connection_said_ = said;
    }
    add({{"kind", "disconnected"}, {"outcome", "failed"}, {"port", problem.port}, {"reason", problem.detail}});
}

void Activity::launched(const std::string& path, const LaunchOutcome& outcome) {
    const bool started = outcome.result == LaunchOutcome::Result::started;
    const bool nothing = outcome.result == LaunchOutcome::Result::nothing_to_start;
    add({{"kind", "launch"},
         {"outcome", started   ? "ok"
                     : nothing ? "ignored"
                               : "failed"},
         {"path", path},
         {"key", bound_key(path).value_or(nullptr)},
         {"result", result_name(outcome.result)},
         {"pid", started ? nlohmann::ordered_json(outcome.process_id) : nlohmann::ordered_json(nullptr)},
         {"detail", text_or_null(outcome.detail)}});
}

void Activity::ignored_line(std::string_view line) {
    const auto now = now_();
    std::optional<ActivityEvent> counted;
    {
        std::lock_guard lock(mutex_);
        // The window runs from the first line and later lines do not extend it: with the first at
        // 0 s, lines at 30 s and 59 s raise the count to 3, and one at 60 s starts a new event. So
        // does a line whose event has been dropped from events_ meanwhile.
        if (ignored_id_ && now - ignored_since_ < ignored_lines_window) {
            // Searched from the newest: during a flood the counted event is the last.
            const auto found = std::find_if(events_.rbegin(), events_.rend(),
                                            [&](const ActivityEvent& event) { return event["id"] == *ignored_id_; });
            if (found != events_.rend()) {
                // A copy, because store erases the held event before it appends the changed one.
                // The id, the time and the first line's text stay as they were.
                ActivityEvent event = *found;
                event["count"] = event["count"].get<std::uint64_t>() + 1;
                counted = store(std::move(event));
            }
        }
    }
    if (counted) {
        changed_.notify_all();
        return tell(*counted);
    }
    ActivityEvent event{{"kind", "ignoredLines"},
                        {"outcome", "ignored"},
                        {"count", 1},
                        {"first", first_characters(without_line_end(line), ignored_line_shown)}};
    {
        std::lock_guard lock(mutex_);
        // The stored event comes back with its id, which is remembered under the same lock, so
        // another thread's line cannot slip in between and start a second event.
        event = store(std::move(event));
        ignored_id_ = event["id"].get<std::uint64_t>();
        ignored_since_ = now;
    }
    changed_.notify_all();
    tell(event);
}

void Activity::invalid_text(const std::string& port) {
    add({{"kind", "invalidText"}, {"outcome", "ignored"}, {"port", port}});
}

void Activity::uploaded(UploadSource source, const UploadOutcome& outcome, std::string_view payload,
                        std::string_view stored_layout) {
    // The line count covers the whole frame with both markers: a payload of three lines gives 5.
    add({{"kind", "upload"},
         {"outcome", outcome.upload ? "ok" : "failed"},
         {"source", source == UploadSource::window ? "window" : "commandLine"},
         {"error", outcome.upload ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(outcome.upload.error())},
         {"lines", frame_lines(build_frame(payload)).size()},
         {"durationMs", outcome.took.count()}});
    if (outcome.upload && !stored_layout.empty()) layout_confirmed(stored_layout);
}

// Parsed before the lock is taken, so readers do not wait for it. A text that does not parse
// leaves the earlier layout in place, but still counts as asked, and the layout source is then not
// read.
void Activity::layout_confirmed(std::string_view stored_layout) {
    auto parsed = parse_layout_file(stored_layout);
    std::lock_guard lock(mutex_);
    layout_asked_ = true;
    if (parsed) layout_ = std::move(parsed).value();
}

std::optional<nlohmann::ordered_json> Activity::bound_key(const std::string& path) {
    bool ask = false;
    {
        std::lock_guard lock(mutex_);
        // The flag is set in the same locked block that tests it, so the source is read at most
        // once, even if it yields nothing. An empty source function tests false and is not called.
        ask = !layout_asked_ && layout_source_;
        layout_asked_ = true;
    }
    // Read outside the lock: it reads a file.
    if (ask)
        if (const auto text = layout_source_(); text) layout_confirmed(*text);
    std::lock_guard lock(mutex_);
    if (!layout_ || path.empty()) return std::nullopt;
    // The path is all there is to go by. When several keys start the same program, the lowest
    // layer wins, then the lowest key in it.
    for (int layer = 0; layer < layer_count; ++layer) {
        for (int key = 0; key < key_count; ++key) {
            const auto& entry = (*layout_)[layer][key];
            const auto* value = std::get_if<std::string>(&entry.value);
            if (entry.type == "app" && value && *value == path)
                return nlohmann::ordered_json{{"layer", layer}, {"key", key}, {"name", entry.app_name}};
        }
    }
    return std::nullopt;
}

void Activity::add(ActivityEvent event) {
    {
        std::lock_guard lock(mutex_);
        event = store(std::move(event));
    }
    changed_.notify_all();
    tell(event);
}

// Needs mutex_ held by the caller. The returned reference points into events_ and lasts only until
// the next change there, so callers copy it before they unlock. An event without an id is new; one
// with an id replaces the held one, as when a second ignored line turns id 7, revision 7 into id
// 7, revision 8.
ActivityEvent& Activity::store(ActivityEvent event) {
    ++revision_;
    if (!event.contains("id")) {
        ActivityEvent stamped{
            {"id", next_id_++},
            {"revision", revision_},
            {"time", std::chrono::duration_cast<std::chrono::milliseconds>(now_().time_since_epoch()).count()}};
        stamped.update(event);
        if (events_.size() == capacity) events_.erase(events_.begin());
        return events_.emplace_back(std::move(stamped));
    }
    event["revision"] = revision_;
    // A changed event moves to the end: the events stay in the order of their revisions.
    const auto found = std::find_if(events_.rbegin(), events_.rend(),
                                    [&](const ActivityEvent& held) { return held["id"] == event["id"]; });
    // A reverse iterator's base is the element after the one it shows, so stepping on once first
    // makes base give the found event itself.
    if (found != events_.rend()) events_.erase(std::next(found).base());
    return events_.emplace_back(std::move(event));
}

void Activity::tell(const ActivityEvent& event) {
    std::function<void(const ActivityEvent&)> listener;
    {
        std::lock_guard lock(listener_mutex_);
        // Calling a copy with no lock held lets the listener read the activity or set another
        // listener without a deadlock. A replaced listener may therefore still be running when
        // on_change returns.
        listener = listener_;
    }
    if (listener) listener(event);
}

std::vector<ActivityEvent> Activity::changes_since(std::uint64_t revision) const {
    std::lock_guard lock(mutex_);
    std::vector<ActivityEvent> changed;
    for (const auto& event : events_)
        if (event["revision"].get<std::uint64_t>() > revision) changed.push_back(event);
    return changed;
}

std::vector<ActivityEvent> Activity::wait_for_changes(std::uint64_t revision, const std::stop_token& stop,
                                                      std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock lock(mutex_);
    // Woken at least every so often to look at the stop token, which may be asked for
    // from a thread that cannot notify this condition.
    while (revision_ <= revision && !stop.stop_requested() && std::chrono::steady_clock::now() < deadline)
        changed_.wait_until(lock,
                            std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(100)));
    // changes_since locks mutex_ itself. Events added in between are simply returned too; after a
    // stop or the deadline the result may be empty.
    lock.unlock();
    return changes_since(revision);
}

// One lock covers all four values, so the numbers fit the events. The layout and the running
// ignored-lines count are not carried: the next program reads the layout anew and starts a new
// count.
std::string Activity::handover_text() const {
    std::lock_guard lock(mutex_);
    return nlohmann::ordered_json{
        {"events", events_}, {"nextId", next_id_}, {"revision", revision_}, {"connection", connection_said_}}
        .dump();
}

void Activity::restore(std::string_view text) {
    const auto carried = parse_bounded_json<nlohmann::ordered_json>(text);
    if (!carried.is_object() || !carried.value("events", nlohmann::ordered_json()).is_array()) return;
    std::lock_guard lock(mutex_);
    events_.clear();
    for (const auto& event : carried["events"]) {
        // Lookups and changes_since read both numbers from each held event without checking, so an
        // entry lacking either is left out here.
        if (!event.is_object() || !event.value("id", nlohmann::ordered_json()).is_number_unsigned() ||
            !event.value("revision", nlohmann::ordered_json()).is_number_unsigned())
            continue;
        if (events_.size() == capacity) events_.erase(events_.begin());
        events_.push_back(event);
    }
    // The larger number wins, so neither counter goes backwards and new events get ids and
    // revisions above the carried ones. A missing number counts as 0 and changes nothing.
    next_id_ = std::max<std::uint64_t>(next_id_, carried.value("nextId", std::uint64_t{0}));
    revision_ = std::max<std::uint64_t>(revision_, carried.value("revision", std::uint64_t{0}));
    // Carried so that the next program does not tell again of a connection already told.
    connection_said_ = carried.value("connection", std::string());
}

}  // namespace zezo

namespace zezo {

std::shared_ptr<Activity> make_activity() {
    return std::make_shared<Activity>([] { return std::chrono::system_clock::now(); },
                                      []() -> std::optional<std::string> {
                                          // Without a data folder, a backup or a readable file
                                          // there is no layout, and launches are recorded with a
                                          // null key.
                                          const auto data_folder = app_data_folder();
                                          if (data_folder.empty()) return std::nullopt;
                                          auto& files = platform::system_files();
                                          const auto folder = backup_folder(data_folder);
                                          const auto backups = list_backups(folder, files);
                                          if (backups.empty()) return std::nullopt;
                                          auto read = read_backup(folder, backups.front().name, files);
                                          if (!read) return std::nullopt;
                                          return std::move(read).value();
                                      });
}

std::function<void(const std::string& app_path)> recording_launcher(std::shared_ptr<Activity> activity) {
    // The launcher shares ownership of the activity, which thus lives as long as any copy of the
    // launcher.
    return [activity = std::move(activity)](const std::string& app_path) {
        activity->launched(app_path, start_app(app_path));
    };
}

}  // namespace zezo
