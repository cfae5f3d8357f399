/*
 * Carries a command's request to a running copy of the program and the answers back, each as one
 * line of JSON. The asking side builds requests and turns every answer line into an AnswerLine;
 * the running side parses a request, acts on it and sends lines through a callback. Uploads hold
 * the writing lock's turn from before the transfer until their outcome has been reported, and
 * status reads that same lock to tell whether one is under way. The key names are the contract
 * between the two sides, so a change to one needs the same change in the other.
 */
#include "cli/copy_requests.h"

#include <chrono>
#include <algorithm>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "backups.h"
#include "bounded_json.h"
#include "commands.h"
#include "device_discovery.h"
#include "port_turn.h"

namespace zezo::cli {

// An empty failure in the outcome means the pad confirmed the layout. `ended` runs while the turn
// is still held, after the backup, so the outcome it gets is complete. A withdrawn upload returns
// early and never calls it.
UploadOutcome upload_and_back_up(std::string_view payload, std::string_view stored_layout, const CopyParts& parts,
                                 const UploadProgressReport& report, const std::stop_token& withdraw,
                                 const std::function<void(const UploadOutcome& outcome)>& ended) {
    const PortTurn turn(parts.writing_lock, withdraw);
    if (!turn.held()) return {std::string(withdrawn_failure), std::nullopt};
    UploadOutcome outcome;
    // Taken once the turn is held, so the recorded duration leaves out the time spent waiting for
    // another upload.
    const auto began = parts.clock.now();
    outcome.failure = upload_in_turn(payload, parts.connection, parts.ports, parts.clock, report, withdraw);
    if (outcome.failure == withdrawn_failure) return outcome;  // nobody is left to hear it
    if (parts.activity) {
        // Failed uploads are recorded too, with their failure; only a confirmed one goes on to
        // record its layout.
        parts.activity->uploaded(UploadSource::command_line, outcome.failure, frame_lines(build_frame(payload)).size(),
                                 std::chrono::duration_cast<std::chrono::milliseconds>(parts.clock.now() - began));
        if (!outcome.failure) parts.activity->layout_confirmed(stored_layout);
    }
    // The pad has the layout whatever happens to its copy: a backup that cannot be
    // written is not a failed upload, but the caller hears of it.
    if (!outcome.failure && !parts.data_folder.empty())
        outcome.backup_failure = write_backup(backup_folder(parts.data_folder), stored_layout,
                                              std::chrono::system_clock::now(), platform::system_files());
    // Depends on the upload alone: a failed backup does not hold this back.
    if (!outcome.failure && parts.layout_confirmed) parts.layout_confirmed(stored_layout);
    if (ended) ended(outcome);
    return outcome;
}

namespace {

// The connection as the listener sees it; while an upload holds the port (the
// listener has let go of it), the pad's port as discovery finds it, which the
// upload uses: the pad is still there.
nlohmann::ordered_json status_while_running(const CopyParts& parts) {
    // Each lock is held only long enough to copy what it guards, and the two are never held
    // together. The port search below therefore runs without blocking the listener or an upload.
    ConnectionStatus status = [&] {
        std::lock_guard lock(parts.connection.mutex);
        return ConnectionStatus{parts.connection.port_name, parts.connection.problem};
    }();
    const bool uploading = [&] {
        std::lock_guard lock(parts.writing_lock.mutex);
        return parts.writing_lock.writing;
    }();
    // Replaces the whole status, so a problem noted by the listener is dropped as well. If
    // discovery finds no port either, the answer says uploading is false although the lock is
    // taken.
    if (uploading && !status.port_name) status = {find_device_port(parts.ports), std::nullopt};
    auto answer = connection_status_json(status);
    answer["uploading"] = uploading && status.port_name.has_value();
    return answer;
}

}  // namespace

std::string status_request() { return nlohmann::json{{"command", "status"}}.dump(); }

// dump() escapes line breaks inside the texts, so a layout of many lines still travels as one.
// Both texts must be valid UTF-8, or dump() throws.
std::string upload_request(std::string_view payload, std::string_view stored_layout) {
    return nlohmann::json{{"command", "upload"}, {"payload", payload}, {"storedLayout", stored_layout}}.dump();
}

std::string activity_request(bool follow, std::uint64_t since) {
    return nlohmann::json{{"command", "activity"}, {"follow", follow}, {"since", since}}.dump();
}

namespace {

// The events after the asker's revision, and with `follow` each later one as it comes,
// one a line, until the asker leaves; without it, a last line {"end": revision}.
void answer_activity(const nlohmann::json& request, const std::function<bool(std::string_view line)>& answer,
                     const Activity& activity, const std::stop_token& asker_left) {
    const bool follow = request.value("follow", false);
    // A missing, negative or non-numeric revision counts as 0: 7 stays 7, while -1 becomes 0.
    const auto since = request.value("since", nlohmann::json()).is_number_unsigned()
                           ? request["since"].get<std::uint64_t>()
                           : std::uint64_t{0};
    // Starts at the asker's own revision, so the end line is right even without news: from 7,
    // events 8 and 9 give {"end": 9}, and no events give {"end": 7}.
    std::uint64_t told = since;
    const auto tell = [&](const std::vector<ActivityEvent>& events) {
        for (const auto& event : events) {
            if (!answer(nlohmann::ordered_json{{"event", event}}.dump())) return false;
            told = std::max(told, event["revision"].get<std::uint64_t>());
        }
        return true;
    };
    if (!tell(activity.changes_since(since))) return;
    if (!follow) {
        answer(nlohmann::json{{"end", told}}.dump());
        return;
    }
    // A quiet pad says nothing for long: an empty line now and then tells the asker
    // that this copy still runs, within its limit for each line.
    constexpr auto keep_alive = std::chrono::seconds(30);
    while (!asker_left.stop_requested()) {
        // Waiting from `told` rather than `since` keeps events already sent from being sent again.
        // The deadline is set anew in each round.
        const auto changes = activity.wait_for_changes(told, asker_left, std::chrono::steady_clock::now() + keep_alive);
        if (asker_left.stop_requested()) return;  // gone: nothing to keep alive
        if (changes.empty() ? !answer("{}") : !tell(changes)) return;
    }
}

}  // namespace

void answer_request(const std::string& request, const std::function<bool(std::string_view line)>& answer,
                    const CopyParts& parts, const std::stop_token& asker_left) {
    const auto parsed = parse_bounded_json(request);
    // Gives null for a missing key, a value that is not a string, or a request that is not an
    // object. The pointer refers into `parsed` and must not outlive it.
    const auto text = [&](const char* key) -> const std::string* {
        const auto found = parsed.is_object() ? parsed.find(key) : parsed.end();
        return found != parsed.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
    };
    const auto* command = text("command");
    if (command && *command == "status") {
        answer(nlohmann::json{{"status", status_while_running(parts)}}.dump());
        return;
    }
    if (command && *command == "activity") {
        if (parts.activity) answer_activity(parsed, answer, *parts.activity, asker_left);
        return;
    }
    const auto* payload = text("payload");
    const auto* stored_layout = text("storedLayout");
    if (!command || *command != "upload" || !payload || !stored_layout) return;  // not ours: no answer
    // Blocks until the upload is over. The returned outcome is not needed, since the last callback
    // has already sent it.
    upload_and_back_up(
        *payload, *stored_layout, parts,
        [&](const UploadProgress& progress) {
            answer(nlohmann::json{{"written", progress.lines_written},
                                  {"total", progress.total_lines},
                                  {"timeLeftMs", progress.time_left.count()}}
                       .dump());
        },
        asker_left,
        [&](const UploadOutcome& outcome) {
            // "failure" is sent even on success, as null, because the reader takes the key's
            // presence as the end of the upload.
            nlohmann::json done{
                {"failure", outcome.failure ? nlohmann::json(*outcome.failure) : nlohmann::json(nullptr)}};
            if (outcome.backup_failure) done["backupFailure"] = *outcome.backup_failure;
            answer(done.dump());
        });
}

platform::CommandRequestHandler request_handler(std::shared_ptr<ConnectionState> connection,
                                                std::shared_ptr<WritingLock> writing_lock,
                                                std::filesystem::path data_folder, std::shared_ptr<Activity> activity,
                                                LayoutConfirmed layout_confirmed) {
    // The handler shares ownership of the state, which keeps it alive for as long as the handler
    // exists; CopyParts only borrows it for one request. The connection and the lock must not be
    // null, but the activity may be, and then activity requests get no answer.
    return [connection = std::move(connection), writing_lock = std::move(writing_lock),
            data_folder = std::move(data_folder), activity = std::move(activity),
            layout_confirmed = std::move(layout_confirmed)](const std::string& request,
                                                            const std::function<bool(std::string_view)>& answer,
                                                            const std::stop_token& asker_left) {
        answer_request(request, answer,
                       {.connection = *connection,
                        .writing_lock = *writing_lock,
                        .data_folder = data_folder,
                        .layout_confirmed = layout_confirmed,
                        .activity = activity.get()},
                       asker_left);
    };
}

// A line that is not a JSON object gives an empty AnswerLine, and so does the keep-alive "{}", so
// neither ends an upload or an activity listing.
AnswerLine read_answer_line(std::string_view line) {
    const auto parsed = parse_bounded_json(line);
    AnswerLine read;
    if (!parsed.is_object()) return read;
    if (const auto status = parsed.find("status"); status != parsed.end()) read.status = status->dump();
    // Parsed a second time because nlohmann::json sorts an object's keys and only ordered_json
    // keeps their order.
    if (const auto event = parsed.find("event"); event != parsed.end() && event->is_object())
        read.event = parse_bounded_json<nlohmann::ordered_json>(line)["event"];  // in the order it was sent
    read.activity_end = parsed.contains("end");
    if (const auto failure = parsed.find("failure"); failure != parsed.end()) {
        read.done = true;
        if (failure->is_string()) read.failure = failure->get<std::string>();
        if (const auto backup = parsed.find("backupFailure"); backup != parsed.end() && backup->is_string())
            read.backup_failure = backup->get<std::string>();
    }
    // Missing, non-integer and negative values become 0, since a negative one would turn into a
    // huge count when cast to size_t.
    const auto number = [&](const char* key) {
        const auto found = parsed.find(key);
        const auto value = found != parsed.end() && found->is_number_integer() ? found->get<std::int64_t>() : 0;
        return static_cast<std::size_t>(value > 0 ? value : 0);
    };
    if (parsed.contains("written"))
        read.progress =
            UploadProgress{number("written"), number("total"), std::chrono::milliseconds(number("timeLeftMs"))};
    return read;
}

}  // namespace zezo::cli
