/*
 * Carries a command line's requests to the running instance and the answers back, as JSON texts.
 * The asker's side builds a request and turns each line that returns into an AnswerLine. The
 * instance's side is entered through the handler from request_handler, which parses the request
 * and passes its answer lines to a callback while the call lasts. Connection and writing lock are
 * shared with the rest of the instance, so their fields are read here under their own mutexes. A
 * request that matches no command gets no line.
 */
#include "cli/instance_requests.h"

#include <chrono>
#include <algorithm>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "bounded_json.h"
#include "commands.h"
#include "device_discovery.h"
#include "upload_and_back_up.h"

namespace zezo::cli {

namespace {

// The connection as the listener sees it; while an upload holds the port (the
// listener has let go of it), the pad's port as discovery finds it, which the
// upload uses: the pad is still there.
nlohmann::ordered_json status_while_running(const InstanceParts& parts) {
    // Copied out under its mutex, which is released before the next one is taken: the two are
    // never held together here, so no lock order has to be kept, and the port search below runs
    // with neither.
    ConnectionStatus status = [&] {
        std::lock_guard lock(parts.connection.mutex);
        return ConnectionStatus{parts.connection.port_name, parts.connection.problem};
    }();
    const bool uploading = [&] {
        std::lock_guard lock(parts.writing_lock.mutex);
        return parts.writing_lock.writing;
    }();
    // A port the listener still names is kept. Otherwise the listener's problem is dropped along
    // with the missing port: if discovery finds COM3, the answer is port COM3, problem null,
    // uploading true; if it finds nothing, `uploading` is answered as false although the lock is
    // taken.
    if (uploading && !status.port_name) status = {find_device_port(parts.ports), std::nullopt};
    auto answer = connection_status_json(status);
    answer["uploading"] = uploading && status.port_name.has_value();
    return answer;
}

}  // namespace

std::string status_request() { return nlohmann::json{{"command", "status"}}.dump(); }

// dump() without indentation escapes line breaks inside the texts, so a payload of several lines
// still makes a request of one line. It throws on text that is not valid UTF-8.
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
    // A missing, negative or fractional `since` counts as 0, which asks for the events from the
    // start.
    const auto since = request.value("since", nlohmann::json()).is_number_unsigned()
                           ? request["since"].get<std::uint64_t>()
                           : std::uint64_t{0};
    // The highest revision sent so far: the next wait starts from it, and the closing line reports
    // it. With nothing sent it stays at `since`.
    std::uint64_t told = since;
    const auto tell = [&](const std::vector<ActivityEvent>& events) {
        for (const auto& event : events) {
            if (!answer(nlohmann::ordered_json{{"event", event}}.dump())) return false;
            // The maximum makes the order within a batch irrelevant: revisions 7 and then 5 leave
            // 7.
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
    // that this instance still runs, within its limit for each line.
    constexpr auto keep_alive = std::chrono::seconds(30);
    while (!asker_left.stop_requested()) {
        // Waiting from `told` rather than from now also asks for events that came while the last
        // lines were being sent. The deadline is set anew each round, so the 30 seconds count from
        // the last line.
        const auto changes = activity.wait_for_changes(told, asker_left, std::chrono::steady_clock::now() + keep_alive);
        if (asker_left.stop_requested()) return;  // gone: nothing to keep alive
        // Nothing changed by the deadline: the line {} reads back as an AnswerLine with no field
        // set. Either kind of line ends the loop once it cannot be delivered.
        if (changes.empty() ? !answer("{}") : !tell(changes)) return;
    }
}

}  // namespace

void answer_request(const std::string& request, const std::function<bool(std::string_view line)>& answer,
                    const InstanceParts& parts, const std::stop_token& asker_left) {
    const auto parsed = parse_bounded_json(request);
    // Gives a pointer into `parsed`, valid as long as that lives, or null when the request is no
    // object, the key is missing or its value is not a text.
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
    // The asker hears the outcome within the upload's turn, so that a hand-over
    // waits for the answer too; the outcome returned is only what it was told.
    [[maybe_unused]] const UploadOutcome told = upload_and_back_up(
        *payload, backup_in(parts.data_folder, *stored_layout),
        {parts.connection, parts.writing_lock, parts.ports, parts.clock, platform::system_files()},
        [&](const UploadProgress& progress) {
            answer(nlohmann::json{{"written", progress.lines_written},
                                  {"total", progress.total_lines},
                                  {"timeLeftMs", progress.time_left.count()}}
                       .dump());
        },
        asker_left,
        [&](const UploadOutcome& outcome) {
            // Activity and `layout_confirmed` are told before the closing line goes out, so the
            // instance has already taken note when the asker reads it. A failed backup does not
            // keep a confirmed layout from `layout_confirmed`.
            if (parts.activity) parts.activity->uploaded(UploadSource::command_line, outcome, *payload, *stored_layout);
            if (outcome.upload && parts.layout_confirmed) parts.layout_confirmed(*stored_layout);
            // The key `failure` is sent on success too, as null, because its presence is what
            // marks the end for read_answer_line. Null beside a `backupFailure` means that the pad
            // has the layout but no backup was kept.
            nlohmann::json done{
                {"failure", outcome.upload ? nlohmann::json(nullptr) : nlohmann::json(outcome.upload.error())}};
            if (!outcome.backup) done["backupFailure"] = outcome.backup.error();
            answer(done.dump());
        });
}

platform::CommandRequestHandler request_handler(std::shared_ptr<ConnectionState> connection,
                                                std::shared_ptr<WritingLock> writing_lock,
                                                std::filesystem::path data_folder, std::shared_ptr<Activity> activity,
                                                LayoutConfirmed layout_confirmed) {
    // The handler shares ownership of what it serves, so the references that answer_request gets
    // stay valid for the whole call. `activity` may be null.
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

// The keys present decide which fields are set; a line that is no JSON object leaves them all
// empty.
AnswerLine read_answer_line(std::string_view line) {
    const auto parsed = parse_bounded_json(line);
    AnswerLine read;
    if (!parsed.is_object()) return read;
    if (const auto status = parsed.find("status"); status != parsed.end()) read.status = status->dump();
    if (const auto event = parsed.find("event"); event != parsed.end() && event->is_object())
        read.event = parse_bounded_json<nlohmann::ordered_json>(line)["event"];  // in the order it was sent
    read.activity_end = parsed.contains("end");
    if (const auto failure = parsed.find("failure"); failure != parsed.end()) {
        UploadOutcome ended;
        if (failure->is_string()) ended.upload = Failure{failure->get<std::string>()};
        if (const auto backup = parsed.find("backupFailure"); backup != parsed.end() && backup->is_string())
            ended.backup = Failure{backup->get<std::string>()};
        read.ended = std::move(ended);
    }
    // Missing, non-integer and negative numbers become 0; cast directly, -1 would turn into a huge
    // unsigned count.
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
