// Brenvik Zezo: the window program. Creates the shared state, opens the window on
// the page and answers the page's commands until the window is closed; then, in
// background mode, the process becomes the background program (background/), which
// holds no web engine and no window toolkit (on Windows, which has no exec, that
// program starts with the claim and this process ends). On Linux the user starts the
// small program (cli/main.cpp), which has answered any command and taken the claim
// before it becomes this program to open the window; started by itself (as on
// Windows), this program does both itself.

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "activity.h"
#include "backups.h"
#include "cli/command_line.h"
#include "cli/instance_requests.h"
#include "commands.h"
#include "device_listener.h"
#include "fatal.h"
#include "i18n/languages.h"
#include "platform/login_item.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "port_turn.h"
#include "program_names.h"
#include "settings_store.h"
#include "shared_state.h"
#include "shell/application.h"
#include "shortcuts.h"
#include "window_arguments.h"

namespace {

const zezo::shell::AppConfig app_config{
    .product_name = "Brenvik Zezo",
    .version = ZEZO_VERSION,
    .identifier = "com.brenvik.zezo",
    .window =
        {.label = "main", .title = "Brenvik Zezo", .width = 1100, .height = 700, .min_width = 900, .min_height = 620},
    .page_entry = "index.html",
};

// Given to the background program, with the reason, when the window could not open.
constexpr const char* window_failed_argument = "--window-failed";

}  // namespace

int main(int argc, char** argv) {
    const auto language = zezo::i18n::use_saved_language();
    // Commands for scripts answer before anything of the window (or the claim) starts.
    const auto arguments = zezo::platform::program_arguments(argc, argv);
    if (zezo::cli::is_command_line(arguments))
        return zezo::cli::run(arguments, {.version = app_config.version, .data_folder = zezo::app_data_folder()});

    // A second start only makes the running instance show its window (a start at login
    // not even that); it never touches the port. The claim may come with the process.
    const bool in_background = zezo::has_window_argument(arguments, zezo::background_argument);
    auto instance = zezo::platform::SingleInstance::claim(in_background ? zezo::platform::StartRequest::keep_running
                                                                        : zezo::platform::StartRequest::show_window);
    if (!instance) return EXIT_SUCCESS;
    if (in_background) {
        instance->continue_as(zezo::platform::sibling_program(zezo::background_program), {});
        // Not installed beside us: open the window instead.
    }

    auto connection = std::make_shared<zezo::ConnectionState>();
    auto writing_lock = std::make_shared<zezo::WritingLock>();
    // What happened while the other program of the pair ran comes with the claim.
    auto activity = zezo::make_activity();
    activity->restore(instance->take_carried());
    // The login entry starts what the user starts (on Windows this program itself).
    auto settings = std::make_shared<zezo::SettingsStore>(zezo::settings_file_path(),
                                                          zezo::platform::installed_beside(zezo::started_program),
                                                          zezo::platform::system_login_item());
    // The program may have moved since the login entry was written. A failure here
    // stays quiet: the entry is written again the next time the switch changes.
    static_cast<void>(settings->refresh_login_item());

    if (zezo::has_window_argument(arguments, zezo::from_background_argument)) {
        // The listener ran in the background until now: a window that cannot open
        // (no display, a toolkit error) sends the process back there, still
        // listening, to say why.
        zezo::set_fatal_way_on([&](std::string_view reason) {
            const zezo::PortHandover handover(*connection, *writing_lock);
            instance->continue_as(zezo::platform::sibling_program(zezo::background_program),
                                  {window_failed_argument, std::string(reason)}, activity->handover_text());
        });
    }

    // Threads start only once the environment has settled.
    zezo::shell::Application::start_toolkit(app_config, language, argc, argv);
#ifndef _WIN32
    zezo::platform::reap_inherited_children();
#endif
    // The listener may find and open the pad while the window is still appearing; it
    // starts the programs the pad asks for.
    zezo::start_device_listener(connection, writing_lock, zezo::recording_launcher(activity), activity);

    // Background mode: the listener goes on in the background program.
    const auto continue_in_background = [&] {
        if (!settings->get().run_in_background) return;
        // Uploads still running finish first, so the pad keeps the layout saved last.
        const zezo::PortHandover handover(*connection, *writing_lock);
        instance->continue_as(zezo::platform::sibling_program(zezo::background_program), {}, activity->handover_text());
    };

    zezo::shell::Application app;
    app.state().manage(connection);
    app.state().manage(writing_lock);
    app.state().manage(settings);
    app.state().manage(activity);
    app.set_command_handler(zezo::dispatch_command);
    if (!app.build(app_config)) {
        // No web engine, and the user has been told what to install; the pad's App keys still work.
        continue_in_background();
        std::_Exit(EXIT_FAILURE);
    }
    // The page's bridge answers the connection's commands from these events.
    zezo::watch_connection(connection, [&app](const zezo::ConnectionStatus& status) {
        app.publish_state("connection", zezo::connection_status_json(status));
    });
    // Events before the page loads reach it through get_activity; a count that grows
    // with every line of a flood reaches it paced.
    activity->on_change([&app](const zezo::ActivityEvent& event) {
        if (event.value("count", 0) > 1)
            app.publish_activity_change(event);
        else
            app.publish_event("activity", event);
    });
    zezo::set_fatal_way_on(nullptr);
    // A layout a command had the pad confirm becomes the window's saved layout.
    instance->serve([&app](const std::string& activation_token) { app.show_window(activation_token); },
                    zezo::cli::request_handler(connection, writing_lock, zezo::app_data_folder(), activity,
                                               [&app](std::string_view stored_layout) {
                                                   app.publish_event("layoutConfirmed", std::string(stored_layout));
                                               }));
    const auto end = app.run();
    // A start from now on is answered by the background program, or, once this
    // process has ended, becomes the running instance itself.
    instance->stop_serving();

    if (end == zezo::shell::Application::RunEnd::window_closed) continue_in_background();

    // Closed or quit: the listener and any upload are cut off where they stand. End
    // without running destructors under their feet.
    std::_Exit(EXIT_SUCCESS);
}
