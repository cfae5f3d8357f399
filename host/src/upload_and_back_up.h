#pragma once
// An upload that keeps what the pad confirmed: the layout goes out in a turn at the
// pad's port, and once the pad confirms, the stored layout is kept as a backup
// within the same turn, so that a hand-over to the other program waits for the
// backup and for whoever hears the outcome. The Save button and the command line
// upload through here alike.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string_view>

#include "layout_upload.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/serial_port.h"
#include "result.h"
#include "shared_state.h"

namespace zezo {

// What an upload works with: the machine's in the programs, fakes in tests.
struct UploadParts {
    ConnectionState& connection;
    WritingLock& writing_lock;
    platform::SerialPorts& ports;
    platform::Clock& clock;
    platform::Files& files;
};

// The backup to keep once the pad confirms: the stored layout (the page's compact
// JSON, app names included), in the backups' folder.
struct BackupOrder {
    std::filesystem::path folder;
    std::string_view stored_layout;
};

// The backup in the application's data folder (see backups.h); none without one.
std::optional<BackupOrder> backup_in(const std::filesystem::path& data_folder, std::string_view stored_layout);

struct UploadOutcome {
    Result<void> upload;  // a failure is the upload's text for the user
    // The pad has the layout whatever happens to its copy: a backup that cannot be
    // written (a full disk) is no failed upload, but its reason is told.
    Result<void> backup;
    std::chrono::milliseconds took{0};  // from the port's turn to the pad's answer
};

// Uploads `payload` as the Save button does, then keeps `backup` when the pad
// confirms; `ended` hears the outcome before the turn ends. `withdraw`, asked for
// before the port is opened, gives the upload up: nothing is sent, and `ended`
// hears nothing, since its asker has gone.
[[nodiscard]] UploadOutcome upload_and_back_up(std::string_view payload, const std::optional<BackupOrder>& backup,
                                               const UploadParts& parts, const UploadProgressReport& report = {},
                                               const std::stop_token& withdraw = {},
                                               const std::function<void(const UploadOutcome& outcome)>& ended = {});

}  // namespace zezo
