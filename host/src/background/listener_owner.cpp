/*
 * Ties the device listener, the activity and the process's claim together for a background
 * program. The connection state, the writing lock and the activity are shared with the listener
 * and the request handler, so both work on the same port and history. Watchers turn connection
 * states and activity events into plain callbacks.
 */
#include "background/listener_owner.h"

#include <optional>

#include "activity_text.h"
#include "backups.h"
#include "cli/instance_requests.h"
#include "device_listener.h"
#include "platform/process.h"
#include "port_turn.h"
#include "program_names.h"
#include "settings.h"
#include "shortcuts.h"
#include "window_arguments.h"

namespace zezo::background {

ListenerOwner::ListenerOwner(platform::SingleInstance& instance) : instance_(instance) {
    // Restored before the listener starts: restore clears the events, and would drop any the
    // listener had already recorded.
    activity_->restore(instance_.take_carried());
    start_device_listener(connection_, writing_lock_, recording_launcher(activity_), activity_);
}

void ListenerOwner::open_window(const std::string& activation_token) {
    const PortHandover handover(*connection_, *writing_lock_);
    // The window program sends the process back here when its window cannot open.
    instance_.continue_as(platform::sibling_program(window_program), {std::string(from_background_argument)},
                          activity_->handover_text(), activation_token);
}

void ListenerOwner::serve(std::function<void(const std::string&)> show) {
    instance_.serve(std::move(show), cli::request_handler(connection_, writing_lock_, app_data_folder(), activity_));
}

void ListenerOwner::watch_connected(std::function<void(bool connected)> changed) {
    watch_connection(connection_, [changed = std::move(changed),
                                   shown = std::optional<bool>()](const ConnectionStatus& status) mutable {
        const bool connected = status.port_name.has_value();
        // The empty optional equals neither true nor false, so the first status is always passed
        // on.
        if (shown == connected) return;  // only why a pad would not open changed
        shown = connected;
        changed(connected);
    });
}

void ListenerOwner::watch_failed_launches(std::function<void(const std::string& words)> failed) {
    // The activity holds one listener, so a second call replaces the first.
    activity_->on_change([failed = std::move(failed)](const ActivityEvent& event) {
        // An empty path is recorded as "ignored" and causes no call.
        if (event.value("kind", "") != "launch" || event.value("outcome", "") != "failed") return;
        // Read at each failure: the window program may have changed the switch since.
        const auto file = settings_file_path();
        // Without a settings path the failure is still reported.
        if (file && !load_settings(*file).settings.notify_failed_launches) return;
        failed(event_words(event));
    });
}

}  // namespace zezo::background
