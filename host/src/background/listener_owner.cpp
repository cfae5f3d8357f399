#include "background/listener_owner.h"

#include <optional>

#include "backups.h"
#include "cli/copy_requests.h"
#include "device_listener.h"
#include "platform/process.h"
#include "port_turn.h"
#include "program_names.h"
#include "shortcuts.h"
#include "window_arguments.h"

namespace zezo::background {

ListenerOwner::ListenerOwner(platform::SingleInstance& instance) : instance_(instance) {
    start_device_listener(connection_, writing_lock_, launch_app);
}

void ListenerOwner::open_window() {
    const PortHandover handover(*connection_, *writing_lock_);
    // The window program sends the process back here when its window cannot open.
    instance_.continue_as(platform::sibling_program(window_program), {std::string(from_background_argument)});
}

void ListenerOwner::serve(std::function<void()> show) {
    instance_.serve(std::move(show), cli::request_handler(connection_, writing_lock_, app_data_folder()));
}

void ListenerOwner::watch_connected(std::function<void(bool connected)> changed) {
    watch_connection(connection_, [changed = std::move(changed),
                                   shown = std::optional<bool>()](const ConnectionStatus& status) mutable {
        const bool connected = status.port_name.has_value();
        if (shown == connected) return;  // only why a pad would not open changed
        shown = connected;
        changed(connected);
    });
}

}  // namespace zezo::background
