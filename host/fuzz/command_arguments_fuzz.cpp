// The command table's name matching and argument decoding with arbitrary names and
// argument objects. The upload runs against a machine without ports and a clock
// that does not wait; launch_app is only called where decoding must refuse it, so
// nothing is ever started; settings go to a scratch folder and a login entry that
// only records. The file commands run without dialogs or a data folder; a layout
// file's check is answered as the checker itself judges the text.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>

#include <unistd.h>

#include "commands.h"
#include "layout_file_check.h"
#include "settings_store.h"

namespace {

using nlohmann::json;

class NoPorts final : public zezo::platform::SerialPorts {
public:
    std::optional<std::vector<zezo::platform::PortInfo>> list() override {
        return std::vector<zezo::platform::PortInfo>{};
    }
    zezo::platform::OpenedPort open(const std::string&, std::chrono::milliseconds) override {
        zezo::platform::OpenFailure none;
        none.reason = "no port";
        return zezo::Failure{std::move(none)};
    }
};

// Time stands still at the clock's epoch and sleeping returns at once. Waits made of sleeps
// therefore cost nothing, but a loop that waits for now() to pass a later deadline would never end
// here.
class InstantClock final : public zezo::platform::Clock {
public:
    std::chrono::steady_clock::time_point now() override { return {}; }
    void sleep_for(std::chrono::milliseconds) override {}
};

class NoLoginItem final : public zezo::platform::LoginItem {
public:
    zezo::Result<void> enable(const std::filesystem::path&) override { return {}; }
    zezo::Result<void> disable() override { return {}; }
};

// Declared ahead because the two functions need each other: the clean-up asks for the path, and
// working out the path registers the clean-up.
const std::filesystem::path& scratch_settings_file();

void remove_scratch_folder() {
    // The error_code overload keeps a failed removal from throwing out of an exit handler, which
    // would terminate the process.
    std::error_code ignored;
    std::filesystem::remove_all(scratch_settings_file().parent_path(), ignored);
}

const std::filesystem::path& scratch_settings_file() {
    // Never destroyed: the clean-up at exit still needs it.
    static const std::filesystem::path* const file = [] {
        // mkdtemp replaces the six X characters in place, so the template has to be a modifiable
        // string. The folder is made once per process, and all inputs share its settings file.
        std::string folder = (std::filesystem::temp_directory_path() / "zezo-fuzz-settings-XXXXXX").string();
        if (!::mkdtemp(folder.data())) std::abort();
        std::atexit(remove_scratch_folder);
        return new std::filesystem::path(std::filesystem::path(folder) / "settings.json");
    }();
    return *file;
}

// Accepted by set_settings: an object of known keys with boolean values.
bool valid_settings_update(const json& args) {
    if (!args.is_object() || !args.contains("settings") || !args.at("settings").is_object()) return false;
    for (const auto& [key, value] : args.at("settings").items())
        if ((key != "runInBackground" && key != "startAtLogin" && key != "notifyFailedLaunches") || !value.is_boolean())
            return false;
    return true;
}

json fuzzed_value(FuzzedDataProvider& input, int depth) {
    // From depth 3 on only the scalar cases 0 to 4 can be drawn, so containers nest at most three
    // deep and the recursion ends. Once the input is used up the draw gives 0, which is null.
    switch (input.ConsumeIntegralInRange<int>(0, depth > 2 ? 4 : 6)) {
    case 0: return nullptr;
    case 1: return input.ConsumeBool();
    case 2: return input.ConsumeIntegral<std::int64_t>();
    case 3: return input.ConsumeFloatingPoint<double>();
    case 4: return input.ConsumeRandomLengthString(32);
    case 5: {
        json array = json::array();
        for (int n = input.ConsumeIntegralInRange<int>(0, 3); n > 0; --n)
            array.push_back(fuzzed_value(input, depth + 1));
        return array;
    }
    default: {
        json object = json::object();
        for (int n = input.ConsumeIntegralInRange<int>(0, 4); n > 0; --n) {
            // Real argument names stand beside near misses in letter case or with a trailing
            // space, so that matching which is too lenient shows up.
            static constexpr const char* keys[] = {"appPath",  "jsonData", "AppPath",         "jsondata",
                                                   "appPath ", "settings", "runInBackground", "startAtLogin",
                                                   "json",     "name"};
            std::string key = input.ConsumeBool() ? keys[input.ConsumeIntegralInRange<int>(0, 9)]
                                                  : input.ConsumeRandomLengthString(12);
            // A repeated key overwrites the earlier value, so the object can hold fewer than n
            // members.
            object[key] = fuzzed_value(input, depth + 1);
        }
        return object;
    }
    }
}

bool has_text(const json& args, const char* key) {
    return args.is_object() && args.contains(key) && args.at(key).is_string();
}

bool names(const std::string& error, std::string_view key, std::string_view command) {
    // The backquotes are part of the search, so a longer name that merely contains the key does
    // not count.
    return error.find("`" + std::string(key) + "`") != std::string::npos &&
           error.find("`" + std::string(command) + "`") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    static constexpr const char* known[] = {
        "get_connection_status", "launch_app",     "save_layout_to_serial", "set_settings",      "export_layout",
        "import_layout",         "list_backups",   "read_backup",           "check_layout_file", "get_device_problem",
        "get_shortcut_kinds",    "choose_program", "get_activity"};
    const std::string name = input.ConsumeBool() ? known[input.ConsumeIntegralInRange<int>(0, std::size(known) - 1)]
                                                 : input.ConsumeRandomLengthString(32);
    // These touch the shortcuts folder, start the file manager or read the machine's
    // installed programs.
    if (name == "get_shortcuts_folder" || name == "open_shortcuts_folder" || name == "scan_shortcuts_folder" ||
        name == "add_program" || name == "list_installed_programs")
        return 0;
    // These take no arguments; quit_app would end the run.
    if (name == "get_settings" || name == "take_settings_notice" || name == "quit_app") return 0;

    const json args = input.ConsumeBool() ? json::parse(input.ConsumeRandomLengthString(256), nullptr, false)
                                          : fuzzed_value(input, 0);
    if (name == "launch_app" && has_text(args, "appPath")) return 0;

    zezo::StateRegistry registry;
    auto connection = std::make_shared<zezo::ConnectionState>();
    auto writing = std::make_shared<zezo::WritingLock>();
    if (input.ConsumeBool()) connection->port_name = input.ConsumeRandomLengthString(16);
    registry.manage(connection);
    registry.manage(writing);
    static NoLoginItem login_item;
    registry.manage(
        std::make_shared<zezo::SettingsStore>(scratch_settings_file(), "/opt/zezo/brenvik-zezo", login_item));
    NoPorts ports;
    InstantClock clock;
    const zezo::CommandContext context{registry, [](std::function<void()> task) { task(); }, &ports, &clock,
                                       [] { std::abort(); }};

    int completions = 0;
    bool resolved = false;
    std::string payload;
    auto responder = std::make_shared<zezo::Responder>([&](bool ok, std::string text) {
        ++completions;
        resolved = ok;
        payload = std::move(text);
    });
    const bool handled = zezo::dispatch_command(name, args, responder, context);

    if (name == "get_connection_status") {
        if (!handled || completions != 1 || !resolved) std::abort();
    } else if (name == "launch_app") {
        if (!handled || completions != 1 || resolved || !names(payload, "appPath", "launch_app")) std::abort();
    } else if (name == "save_layout_to_serial") {
        if (!handled || completions != 1 || resolved || writing->writing) std::abort();
        if (has_text(args, "jsonData")) {
            // The upload ran: the listener's port name is taken as is; without one, no pad.
            const bool named = connection->port_name && !connection->port_name->empty();
            if (payload != (named ? "Access Denied: no port" : "Macropad not connected.") ||
                writing->uploads_finished != 1)
                std::abort();
        } else if (!names(payload, "jsonData", "save_layout_to_serial") || writing->uploads_queued != 0) {
            std::abort();
        }
    } else if (name == "set_settings") {
        if (!handled || completions != 1) std::abort();
        if (resolved != valid_settings_update(args)) std::abort();
        if (!resolved && !names(payload, "settings", "set_settings")) std::abort();
    } else if (name == "check_layout_file") {
        if (!handled || completions != 1) std::abort();
        if (has_text(args, "text")) {
            const bool valid = zezo::parse_layout_file(args["text"].get<std::string>()).ok();
            if (resolved != valid) std::abort();
        } else if (resolved || !names(payload, "text", "check_layout_file")) {
            std::abort();
        }
    } else if (name == "get_device_problem" || name == "get_shortcut_kinds" || name == "choose_program" ||
               name == "get_activity") {
        // No dialog here: choose_program answers as cancelled; no activity is registered: none.
        if (!handled || completions != 1 || !resolved) std::abort();
    } else if (name == "export_layout" || name == "import_layout" || name == "list_backups" || name == "read_backup") {
        // No dialogs and no data folder here: answered at once, never left pending.
        if (!handled || completions != 1) std::abort();
        if (name == "export_layout" && resolved != has_text(args, "json")) std::abort();
    } else if (handled || completions != 0) {
        std::abort();
    }
    return 0;
}
