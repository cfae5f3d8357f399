#include "commands.h"

#include <array>
#include <utility>

#include "fatal.h"
#include "layout_upload.h"
#include "shortcuts.h"

namespace zezo {

namespace {

std::string_view json_kind(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean: return "a boolean";
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float: return "a number";
        case nlohmann::json::value_t::object: return "an object";
        case nlohmann::json::value_t::array: return "an array";
        default: return "a value of another kind";
    }
}

// Reads a text argument; on failure rejects the call with a text that names the
// key, the command and the reason, and returns nothing.
std::optional<std::string> text_argument(const nlohmann::json& args, const char* key,
                                         std::string_view command, Responder& responder) {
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

template <class T>
std::shared_ptr<T> shared(const StateRegistry& registry) {
    auto value = registry.get<T>();
    if (!value) fatal("a command needs a shared value that was never registered");
    return value;
}

struct Call {
    const nlohmann::json& args;
    const std::shared_ptr<Responder>& responder;
    const CommandContext& context;
};

void connection_status_command(const Call& call) {
    const auto port = get_connection_status(*shared<ConnectionState>(call.context.registry));
    call.responder->resolve(port ? nlohmann::ordered_json(*port) : nlohmann::ordered_json(nullptr));
}

void shortcuts_folder_command(const Call& call) { call.responder->resolve(get_shortcuts_folder()); }

void open_shortcuts_folder_command(const Call& call) {
    open_shortcuts_folder();
    call.responder->resolve(nullptr);
}

void scan_shortcuts_folder_command(const Call& call) {
    auto listing = nlohmann::ordered_json::array();
    for (const auto& entry : scan_shortcuts_folder()) listing.push_back({{"name", entry.name}, {"path", entry.path}});
    call.responder->resolve(listing);
}

void launch_app_command(const Call& call) {
    const auto app_path = text_argument(call.args, "appPath", "launch_app", *call.responder);
    if (!app_path) return;
    launch_app(*app_path);
    call.responder->resolve(nullptr);
}

// Runs for seconds on the serial port, so the whole call goes to a worker thread.
// The registry and the seams live as long as the process.
void save_layout_command(const Call& call) {
    call.context.run_async([args = call.args, responder = call.responder, registry = &call.context.registry,
                            ports = call.context.serial_ports, clock = call.context.clock] {
        const auto json_data = text_argument(args, "jsonData", "save_layout_to_serial", *responder);
        if (!json_data) return;
        const auto connection = shared<ConnectionState>(*registry);
        const auto writing_lock = shared<WritingLock>(*registry);
        if (auto failure = upload_layout(*json_data, *connection, *writing_lock, *ports, *clock))
            responder->reject(std::move(*failure));
        else
            responder->resolve("Success");
    });
}

struct Command {
    std::string_view name;
    void (*run)(const Call&);
};

constexpr std::array commands{
    Command{"get_connection_status", &connection_status_command},
    Command{"get_shortcuts_folder", &shortcuts_folder_command},
    Command{"open_shortcuts_folder", &open_shortcuts_folder_command},
    Command{"scan_shortcuts_folder", &scan_shortcuts_folder_command},
    Command{"launch_app", &launch_app_command},
    Command{"save_layout_to_serial", &save_layout_command},
};

}  // namespace

std::optional<std::string> get_connection_status(ConnectionState& state) {
    std::lock_guard lock(state.mutex);
    return state.port_name;
}

bool dispatch_command(std::string_view name, const nlohmann::json& args,
                      const std::shared_ptr<Responder>& responder, const CommandContext& context) {
    for (const auto& command : commands) {
        if (command.name == name) {
            command.run(Call{args, responder, context});
            return true;
        }
    }
    return false;
}

}  // namespace zezo
