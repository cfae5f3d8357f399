// Brenvik Zezo: the host process. Creates the shared state, opens the window on the
// page and answers the page's commands until the window is closed.

#include <cstdlib>
#include <memory>
#include <thread>

#include "commands.h"
#include "device_listener.h"
#include "shared_state.h"
#include "shortcuts.h"
#include "shell/application.h"

namespace {

const zezo::shell::AppConfig app_config{
    .product_name = "Brenvik Zezo",
    .version = "1.1.0",
    .identifier = "com.brenvik.zezo",
    .window = {.label = "main", .title = "Brenvik Zezo", .width = 1100, .height = 700, .min_width = 900, .min_height = 620},
    .page_entry = "index.html",
};

}  // namespace

int main(int argc, char** argv) {
    auto connection = std::make_shared<zezo::ConnectionState>();
    auto writing_lock = std::make_shared<zezo::WritingLock>();
    // The listener may find and open the pad while the window is still appearing; it
    // starts the programs the pad asks for. If the thread cannot be created,
    // std::thread throws and the process ends.
    std::thread([connection, writing_lock] {
        zezo::DeviceListener(connection, writing_lock, zezo::platform::system_serial_ports(),
                             zezo::platform::system_clock(), zezo::launch_app)
            .run();
    }).detach();

    zezo::shell::Application app(argc, argv);
    app.state().manage(connection);
    app.state().manage(writing_lock);
    app.set_command_handler(zezo::dispatch_command);
    app.build(app_config);
    app.run();

    // The listener and any upload are cut off where they stand: end without running
    // destructors under their feet.
    std::_Exit(EXIT_SUCCESS);
}
