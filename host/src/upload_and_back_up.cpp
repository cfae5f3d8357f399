/*
 * Runs an upload, its backup and the caller's callback in that order while one turn at the port is
 * held. A withdrawal ends it early, with neither backup nor callback.
 */
#include "upload_and_back_up.h"

#include <chrono>

#include "backups.h"
#include "port_turn.h"

namespace zezo {

std::optional<BackupOrder> backup_in(const std::filesystem::path& data_folder, std::string_view stored_layout) {
    if (data_folder.empty()) return std::nullopt;
    // The order holds a view of the layout, so the caller's text must outlive it.
    return BackupOrder{backup_folder(data_folder), stored_layout};
}

UploadOutcome upload_and_back_up(std::string_view payload, const std::optional<BackupOrder>& backup,
                                 const UploadParts& parts, const UploadProgressReport& report,
                                 const std::stop_token& withdraw,
                                 const std::function<void(const UploadOutcome& outcome)>& ended) {
    // Lives until the function returns, so the backup and the callback still fall within the turn.
    const PortTurn turn(parts.writing_lock, withdraw);
    if (!turn.held()) return {Failure{std::string(withdrawn_failure)}, {}};
    // Read once the turn is held, so waiting for it is not counted.
    const auto began = parts.clock.now();
    UploadOutcome outcome{upload_in_turn(payload, parts.connection, parts.ports, parts.clock, report, withdraw), {}};
    outcome.took = std::chrono::duration_cast<std::chrono::milliseconds>(parts.clock.now() - began);
    if (!outcome.upload && outcome.upload.error() == withdrawn_failure) return outcome;
    if (outcome.upload && backup)
        outcome.backup =
            write_backup(backup->folder, backup->stored_layout, std::chrono::system_clock::now(), parts.files);
    if (ended) ended(outcome);
    return outcome;
}

}  // namespace zezo
