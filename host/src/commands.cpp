#include "commands.h"

#include <array>
#include <chrono>
#include <utility>

#include "activity.h"
#include "backups.h"
#include "fatal.h"
#include "i18n/languages.h"
#include "i18n/translation.h"
#include "json_kind.h"
#include "layout_file_check.h"
#include "layout_files.h"
#include "layout_text.h"
#include "platform/atomic_file.h"
#include "platform/file_names.h"
#include "platform/launchers.h"
#include "program_shortcuts.h"
#include "settings_store.h"
#include "shortcuts.h"
#include "time_limited.h"
#include "upload_and_back_up.h"

namespace zezo {

namespace {

// Reads a text argument; on failure rejects the call with a text that names the
// key, the command and the reason, and returns nothing.
std::optional<std::string> text_argument(const nlohmann::json& args, const char* key, std::string_view command,
                                         Responder& responder) {
    // Gives back nullopt so that a check can reject and leave in one statement. For launch_app
    // without its key the text is "invalid argument `appPath` for command `launch_app`: missing
    // required key appPath". The caller must then return without answering, as the call has its
    // answer.
    const auto reject = [&](std::string_view reason) {
        responder.reject("invalid argument `" + std::string(key) + "` for command `" + std::string(command) +
                         "`: " + std::string(reason));
        return std::nullopt;
    };
    if (!args.is_object()) return reject("missing required key " + std::string(key));
    const auto found = args.find(key);
    if (found == args.end()) return reject("missing required key " + std::string(key));
    if (!found->is_string()) return reject("expected a text, found " + std::string(json_kind(*found)));
    return found->get<std::string>();
}

// A value of type T must be registered before the first command that asks for it; a missing one is
// a mistake in the program, not in the call, so it is fatal. The returned pointer keeps the value
// alive while the command uses it.
template <class T>
std::shared_ptr<T> shared(const StateRegistry& registry) {
    auto value = registry.get<T>();
    if (!value) fatal("a command needs a shared value that was never registered");
    return value;
}

// Holds references that are good only until dispatch_command returns. A command that works on
// after that must copy what it needs, as save_layout_command does.
struct Call {
    const nlohmann::json& args;
    const std::shared_ptr<Responder>& responder;
    const CommandContext& context;
};

nlohmann::ordered_json text_or_null(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

void connection_status_command(const Call& call) {
    call.responder->resolve(text_or_null(get_connection_status(*shared<ConnectionState>(call.context.registry))));
}

nlohmann::ordered_json device_problem_json(const std::optional<DeviceProblem>& problem) {
    if (!problem) return nullptr;
    nlohmann::ordered_json answer{
        {"port", problem->port}, {"kind", kind_name(problem->kind)}, {"detail", problem->detail}};
    if (problem->holder) answer["holder"] = {{"pid", problem->holder->process_id}, {"name", problem->holder->program}};
    answer["text"] = problem_text(*problem);
    return answer;
}

void device_problem_command(const Call& call) {
    call.responder->resolve(device_problem_json(get_device_problem(*shared<ConnectionState>(call.context.registry))));
}

nlohmann::ordered_json entry_json(const ShortcutEntry& entry) { return {{"name", entry.name}, {"path", entry.path}}; }

void shortcuts_folder_command(const Call& call) { call.responder->resolve(get_shortcuts_folder()); }

// Answers null whatever came of the opening; the page is not told of a failure here.
void open_shortcuts_folder_command(const Call& call) {
    open_shortcuts_folder();
    call.responder->resolve(nullptr);
}

void scan_shortcuts_folder_command(const Call& call) {
    auto listing = nlohmann::ordered_json::array();
    for (const auto& entry : scan_shortcuts_folder()) listing.push_back(entry_json(entry));
    call.responder->resolve(listing);
}

void shortcut_kinds_command(const Call& call) { call.responder->resolve(platform::listed_kinds()); }

// The system's listing may take long or never end: it is waited for on a worker.
void installed_programs_command(const Call& call) {
    call.context.run_async([responder = call.responder, limit = call.context.slow_work_limit] {
        auto listed = list_installed_programs(limit);
        if (!listed) return void(responder->reject(std::move(listed).error()));
        auto listing = nlohmann::ordered_json::array();
        for (const auto& entry : *listed) listing.push_back(entry_json(entry));
        responder->resolve(listing);
    });
}

// The user picks any file in the open dialog: the path, or null when cancelled.
void choose_program_command(const Call& call) {
    // A context without this dialog acts as if the user had cancelled.
    const auto path = call.context.choose_program_path ? call.context.choose_program_path() : std::nullopt;
    call.responder->resolve(path ? nlohmann::ordered_json(platform::path_bytes(*path))
                                 : nlohmann::ordered_json(nullptr));
}

void add_program_command(const Call& call) {
    const auto program_path = text_argument(call.args, "programPath", "add_program", *call.responder);
    if (!program_path) return;
    auto added = add_program(*program_path);
    if (!added) return void(call.responder->reject(std::move(added).error()));
    call.responder->resolve(entry_json(*added));
}

void launch_app_command(const Call& call) {
    const auto app_path = text_argument(call.args, "appPath", "launch_app", *call.responder);
    if (!app_path) return;
    // The answer says that the launch was asked for, not that the program came up.
    launch_app(*app_path);
    call.responder->resolve(nullptr);
}

// The layout the pad confirms is kept as a backup: the page sends it with app names
// as `storedLayout`; a caller that sends none gets no backup.
std::optional<BackupOrder> backup_order(const nlohmann::json& args, const CommandContext& context) {
    const auto stored_layout = args.is_object() ? args.find("storedLayout") : args.end();
    if (stored_layout == args.end() || !stored_layout->is_string()) return std::nullopt;
    return backup_in(context.data_folder, stored_layout->get_ref<const std::string&>());
}

// Runs for seconds on the serial port, so the whole call goes to a worker thread.
// The registry and the seams that the context points to live as long as the process.
void save_layout_command(const Call& call) {
    call.context.run_async([args = call.args, responder = call.responder, context = call.context] {
        const auto json_data = text_argument(args, "jsonData", "save_layout_to_serial", *responder);
        if (!json_data) return;
        const auto connection = shared<ConnectionState>(context.registry);
        const auto writing_lock = shared<WritingLock>(context.registry);
        const UploadOutcome outcome =
            upload_and_back_up(*json_data, backup_order(args, context),
                               {*connection, *writing_lock, *context.serial_ports, *context.clock, *context.files},
                               context.upload_progress);
        if (context.upload_ended) context.upload_ended();
        if (const auto activity = context.registry.get<Activity>()) {
            const auto stored = args.find("storedLayout");
            activity->uploaded(UploadSource::window, outcome, *json_data,
                               stored != args.end() && stored->is_string() ? stored->get<std::string>() : "");
        }
        if (!outcome.upload) return void(responder->reject(outcome.upload.error()));
        // The upload succeeded whatever happened to its backup, which the shell hears
        // of apart from the result.
        if (!outcome.backup && context.backup_failed) context.backup_failed(outcome.backup.error());
        responder->resolve("Success");
    });
}

// The events so far, oldest first; later ones reach the page as "activity" events.
void get_activity_command(const Call& call) {
    const auto activity = call.context.registry.get<Activity>();
    call.responder->resolve(activity ? nlohmann::ordered_json(activity->events()) : nlohmann::ordered_json::array());
}

void get_settings_command(const Call& call) {
    call.responder->resolve(settings_json(shared<SettingsStore>(call.context.registry)->get()));
}

// Only known keys with values of their kind; anything else changes nothing.
void set_settings_command(const Call& call) {
    const auto reject = [&](const std::string& reason) {
        call.responder->reject("invalid argument `settings` for command `set_settings`: " + reason);
    };
    if (!call.args.is_object() || !call.args.contains("settings")) return reject("missing required key settings");
    const auto update = parse_settings_update(call.args["settings"]);
    if (!update) return reject(update.error());
    auto result = shared<SettingsStore>(call.context.registry)->set(*update);
    if (!result) return void(call.responder->reject(std::move(result).error()));
    // The host's own texts (the tray, notifications, dialogs) follow the language from now on.
    const auto language = i18n::use_language(result->language);
    if (call.context.language_changed) call.context.language_changed(language);
    call.responder->resolve(settings_json(*result));
}

void take_settings_notice_command(const Call& call) {
    call.responder->resolve(text_or_null(shared<SettingsStore>(call.context.registry)->take_notice()));
}

// The page hears nothing more: the process ends with the event loop.
void quit_app_command(const Call& call) {
    call.responder->resolve(nullptr);
    if (call.context.quit) call.context.quit();
}

void complete_with_text(Result<std::string> read, Responder& responder) {
    if (!read)
        responder.reject(std::move(read).error());
    else
        responder.resolve(std::move(read).value());
}

// The user picks a file in the save dialog; the page's text is written to it whole.
void export_layout_command(const Call& call) {
    const auto json = text_argument(call.args, "json", "export_layout", *call.responder);
    if (!json) return;
    const auto path = call.context.choose_save_path ? call.context.choose_save_path(export_file_name) : std::nullopt;
    if (!path) return void(call.responder->resolve(nullptr));
    auto written = platform::replace_file_atomically(*path, *json, platform::MissingFolders::fail, *call.context.files);
    if (!written) return void(call.responder->reject(std::move(written).error()));
    call.responder->resolve(platform::path_bytes(*path));
}

// The user picks a file in the open dialog; the page gets its text to check. The
// read may never end (a folder on a server that stopped answering): it is waited for
// on a worker, at most slow_work_limit.
void import_layout_command(const Call& call) {
    const auto path = call.context.choose_open_path ? call.context.choose_open_path() : std::nullopt;
    if (!path) {
        call.responder->resolve(nullptr);
        return;
    }
    call.context.run_async([path = *path, responder = call.responder, files = call.context.files,
                            limit = call.context.slow_work_limit] {
        auto read = run_within<Result<std::string>>(limit, [path, files] { return read_layout_file(path, *files); });
        if (!read)
            // TRANSLATORS: {file} is the file's path in quotes, {limit} a time such as "5 s".
            return void(
                responder->reject(format(_("Cannot read {file}: no answer within {limit}"),
                                         {{"file", platform::quoted_path(path)}, {"limit", whole_seconds(limit)}})));
        complete_with_text(std::move(*read), *responder);
    });
}

// Every file the page is given (an import, a backup) is checked here whole: the
// page gets its layout in the stored shape, or the problem to show.
void check_layout_file_command(const Call& call) {
    const auto text = text_argument(call.args, "text", "check_layout_file", *call.responder);
    if (!text) return;
    auto parsed = parse_layout_file(*text);
    if (!parsed) return void(call.responder->reject(std::move(parsed).error()));
    call.responder->resolve(layout_json(*parsed));
}

void list_backups_command(const Call& call) {
    // Without a data folder the answer is an empty list, not an error.
    auto listing = nlohmann::ordered_json::array();
    if (!call.context.data_folder.empty()) {
        for (const auto& backup : list_backups(backup_folder(call.context.data_folder), *call.context.files))
            listing.push_back({{"name", backup.name}, {"savedAt", backup.saved_at}, {"boundKeys", backup.bound_keys}});
    }
    call.responder->resolve(listing);
}

void read_backup_command(const Call& call) {
    const auto name = text_argument(call.args, "name", "read_backup", *call.responder);
    if (!name) return;
    // The name is passed on as the page sent it; read_backup itself refuses one that is not a
    // backup's name.
    complete_with_text(read_backup(backup_folder(call.context.data_folder), *name, *call.context.files),
                       *call.responder);
}

// One row of the table: the name that the page calls, and a plain function, so that the table can
// be built at compile time.
struct Command {
    std::string_view name;
    void (*run)(const Call&);
};

constexpr std::array commands{
    Command{"get_connection_status", &connection_status_command},
    Command{"get_device_problem", &device_problem_command},
    Command{"get_shortcuts_folder", &shortcuts_folder_command},
    Command{"open_shortcuts_folder", &open_shortcuts_folder_command},
    Command{"scan_shortcuts_folder", &scan_shortcuts_folder_command},
    Command{"launch_app", &launch_app_command},
    Command{"get_shortcut_kinds", &shortcut_kinds_command},
    Command{"list_installed_programs", &installed_programs_command},
    Command{"choose_program", &choose_program_command},
    Command{"add_program", &add_program_command},
    Command{"save_layout_to_serial", &save_layout_command},
    Command{"get_settings", &get_settings_command},
    Command{"set_settings", &set_settings_command},
    Command{"take_settings_notice", &take_settings_notice_command},
    Command{"quit_app", &quit_app_command},
    Command{"export_layout", &export_layout_command},
    Command{"import_layout", &import_layout_command},
    Command{"check_layout_file", &check_layout_file_command},
    Command{"list_backups", &list_backups_command},
    Command{"read_backup", &read_backup_command},
    Command{"get_activity", &get_activity_command},
};

}  // namespace

// Returns a copy made under the lock, so the caller can use it while the connection changes.
std::optional<std::string> get_connection_status(ConnectionState& state) {
    std::lock_guard lock(state.mutex);
    return state.port_name;
}

// Takes the lock on its own: a port and a problem read by two calls may come from different
// moments. A caller that needs a matching pair must copy both under one lock, as answer_request
// does.
std::optional<DeviceProblem> get_device_problem(ConnectionState& state) {
    std::lock_guard lock(state.mutex);
    return state.problem;
}

// Both keys are present in each answer, with null for what is missing: a connected pad gives its
// port and a null problem, and no pad found gives two nulls.
nlohmann::ordered_json connection_status_json(const ConnectionStatus& status) {
    return {{"port", text_or_null(status.port_name)}, {"problem", device_problem_json(status.problem)}};
}

// True means that the name is known, not that the command succeeded; its outcome goes through the
// responder, for a saved layout possibly later. On false the responder has not been used, so the
// answer is left to the caller.
bool dispatch_command(std::string_view name, const nlohmann::json& args, const std::shared_ptr<Responder>& responder,
                      const CommandContext& context) {
    for (const auto& command : commands) {
        if (command.name == name) {
            command.run(Call{args, responder, context});
            return true;
        }
    }
    return false;
}

}  // namespace zezo
