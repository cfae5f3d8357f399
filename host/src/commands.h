#pragma once
// The command table: the page's only way into the host.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "layout_upload.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/serial_port.h"
#include "responder.h"
#include "shared_state.h"
#include "state_registry.h"

namespace zezo {

struct CommandContext {
    const StateRegistry& registry;
    // The shell's asynchronous task runner: runs the task on a worker thread.
    std::function<void(std::function<void()>)> run_async;
    // The serial ports and the clock the layout upload works with: the machine's in
    // the application, fakes in tests.
    platform::SerialPorts* serial_ports = &platform::system_serial_ports();
    platform::Clock* clock = &platform::system_clock();
    // Ends the program (exit code 0) once the command has answered: the shell leaves
    // its event loop.
    std::function<void()> quit = {};
    platform::Files* files = &platform::system_files();
    // Where the web view keeps the page's data; backups go into a folder inside it.
    // Empty: no backups are kept.
    std::filesystem::path data_folder{};
    // The platform's file dialogs, run on the calling thread: the path the user
    // picked, or nothing when the dialog was cancelled (or there is none).
    std::function<std::optional<std::filesystem::path>(std::string_view suggested_name)> choose_save_path{};
    std::function<std::optional<std::filesystem::path>()> choose_open_path{};
    std::function<std::optional<std::filesystem::path>()> choose_program_path{};
    // Hear, on the calling thread, the language the host's texts are in (a catalog's
    // name, "" for English) once the settings changed it. Empty: nobody listens.
    std::function<void(const std::string& language)> language_changed{};
    // Hear how each upload goes, on the upload's thread: after every line written,
    // and once it has ended (its backup kept), before its caller is answered. Empty:
    // nobody listens.
    UploadProgressReport upload_progress{};
    std::function<void()> upload_ended{};
    // Hear, on the upload's thread and before its caller is answered, that an upload
    // the pad confirmed could not be kept as a backup, and why. Empty: nobody listens.
    std::function<void(const std::string& reason)> backup_failed{};
    // How long a worker waits for work that may never end (the installed programs,
    // an imported file's read) before the page is told.
    std::chrono::milliseconds slow_work_limit = std::chrono::seconds(10);
};

// The name that the export dialog suggests.
inline constexpr std::string_view export_file_name = "brenvik-zezo-layout.json";

// Handles one call from the page. False, with the responder untouched, when the
// name is not a command; otherwise the call is completed through the responder
// (at once, or later for the upload).
bool dispatch_command(std::string_view name, const nlohmann::json& args, const std::shared_ptr<Responder>& responder,
                      const CommandContext& context);

// The port that the device listener holds open, if any.
std::optional<std::string> get_connection_status(ConnectionState& state);

// Why the pad, present, would not open at the listener's last try, if it would not.
std::optional<DeviceProblem> get_device_problem(ConnectionState& state);

// The answers of get_connection_status and get_device_problem in one object, as the
// page is told of each change: {"port": name or null, "problem": object or null}. The
// problem's "text" is its detail in the user's language.
nlohmann::ordered_json connection_status_json(const ConnectionStatus& status);

}  // namespace zezo
