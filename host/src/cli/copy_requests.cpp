/*
 * Holds both ends of the talk between a command line and the running copy: the request texts, the
 * answering in the running copy and the reading of the answer lines. A status request gets one
 * line with `status`; an upload gets lines of progress and then one with `failure`, which is null
 * on success. The keys that answer_request writes must match those that read_answer_line looks
 * for. The upload itself is shared with a command line that finds no running copy.
 */
#include "cli/copy_requests.h"

#include <chrono>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "backups.h"
#include "commands.h"

namespace zezo::cli {

std::optional<std::string> upload_and_back_up(std::string_view payload, std::string_view stored_layout,
                                              const CopyParts& parts, const UploadProgressReport& report) {
    // Returns once the upload has ended, so the backup below is written only for a layout that the
    // pad confirmed.
    auto failure = upload_layout(payload, parts.connection, parts.writing_lock, parts.ports, parts.clock, report);
    // The pad has the layout whatever happens to its copy: a backup that cannot be
    // written is not a failed upload.
    if (!failure && !parts.data_folder.empty())
        write_backup(backup_folder(parts.data_folder), stored_layout, std::chrono::system_clock::now(),
                     platform::system_files());
    return failure;
}

std::string status_request() { return nlohmann::json{{"command", "status"}}.dump(); }

std::string upload_request(std::string_view payload, std::string_view stored_layout) {
    // Both layouts travel as JSON strings, not as nested objects, so the running copy gets their
    // text unchanged. They must be valid UTF-8, or dump() throws.
    return nlohmann::json{{"command", "upload"}, {"payload", payload}, {"storedLayout", stored_layout}}.dump();
}

void answer_request(const std::string& request, const std::function<bool(std::string_view line)>& answer,
                    const CopyParts& parts) {
    // With false as the last argument a broken request does not throw. It gives a value that is no
    // object, so each lookup below finds nothing and the request gets no answer.
    const auto parsed = nlohmann::json::parse(request, nullptr, false);
    // The pointer leads into `parsed`, so it is valid as long as that is. A missing key and a
    // value that is not a string both give null.
    const auto text = [&](const char* key) -> const std::string* {
        const auto found = parsed.is_object() ? parsed.find(key) : parsed.end();
        return found != parsed.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
    };
    const auto* command = text("command");
    if (command && *command == "status") {
        // Copies port and problem under one lock so that they belong together, and lets go of it
        // before answering, so a slow reader does not hold up the listener.
        const ConnectionStatus status = [&] {
            std::lock_guard lock(parts.connection.mutex);
            return ConnectionStatus{parts.connection.port_name, parts.connection.problem};
        }();
        answer(nlohmann::json{{"status", connection_status_json(status)}}.dump());
        return;
    }
    const auto* payload = text("payload");
    const auto* stored_layout = text("storedLayout");
    if (!command || *command != "upload" || !payload || !stored_layout) return;  // not ours: no answer
    // What answer() returns is not looked at, so it does not stop an upload under way.
    const auto failure = upload_and_back_up(*payload, *stored_layout, parts, [&](const UploadProgress& progress) {
        answer(nlohmann::json{{"written", progress.lines_written},
                              {"total", progress.total_lines},
                              {"timeLeftMs", progress.time_left.count()}}
                   .dump());
    });
    // Sent after success and failure alike, as the line that tells the reader that the upload
    // ended.
    answer(nlohmann::json{{"failure", failure ? nlohmann::json(*failure) : nlohmann::json(nullptr)}}.dump());
}

platform::CommandRequestHandler request_handler(std::shared_ptr<ConnectionState> connection,
                                                std::shared_ptr<WritingLock> writing_lock,
                                                std::filesystem::path data_folder) {
    // The handler shares ownership of the connection and the lock, so the references handed to
    // answer_request stay valid while it exists. Ports and clock are the system's defaults.
    return [connection = std::move(connection), writing_lock = std::move(writing_lock),
            data_folder = std::move(data_folder)](const std::string& request,
                                                  const std::function<bool(std::string_view)>& answer) {
        answer_request(request, answer, {*connection, *writing_lock, data_folder});
    };
}

AnswerLine read_answer_line(std::string_view line) {
    const auto parsed = nlohmann::json::parse(line, nullptr, false);
    AnswerLine read;
    // A line that is not a JSON object gives an empty AnswerLine, which the readers pass over.
    if (!parsed.is_object()) return read;
    if (const auto status = parsed.find("status"); status != parsed.end()) read.status = status->dump();
    if (const auto failure = parsed.find("failure"); failure != parsed.end()) {
        // The key's presence ends the upload, not its value: {"failure":null} gives `done` with no
        // failure, which means success.
        read.done = true;
        if (failure->is_string()) read.failure = failure->get<std::string>();
    }
    // A missing, fractional or negative number becomes 0, so that -5 does not turn into a huge
    // unsigned count. A total of 0 then shows no progress.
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
