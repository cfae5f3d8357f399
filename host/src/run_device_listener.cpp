/*
 * Builds a DeviceListener on the system's serial ports and clock, with launch_app as its launcher,
 * and runs it on the calling thread.
 */
#include "device_listener.h"
#include "shortcuts.h"

namespace zezo {

void run_device_listener(std::shared_ptr<ConnectionState> state, std::shared_ptr<WritingLock> writing_lock) {
    DeviceListener listener(std::move(state), std::move(writing_lock), platform::system_serial_ports(),
                            platform::system_clock(), [](const std::string& app_path) { launch_app(app_path); });
    listener.run();
}

}  // namespace zezo
