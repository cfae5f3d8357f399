#pragma once
// What the background programs of every OS share: the device listener, the
// hand-over to the window program, and the connection as the icon shows it.

#include <functional>
#include <memory>

#include "activity.h"
#include "platform/single_instance.h"
#include "shared_state.h"

namespace zezo::background {

class ListenerOwner {
public:
    // Starts the listener, which starts the programs the pad asks for; the activity
    // goes on from what the window program handed on with the claim.
    explicit ListenerOwner(platform::SingleInstance& instance);

    // Hands the claim and the port over to the window program installed beside this
    // one, with the start's activation token (SingleInstance::serve) when a start asked
    // for the window. Returns only when it cannot be started: the listener then takes
    // the port back.
    void open_window(const std::string& activation_token = {});

    // Answers later starts (`show` for those that ask for the window) and command
    // lines' requests, which take their turn at the port with the listener's.
    void serve(std::function<void(const std::string& activation_token)> show);

    // Calls `changed` (on the listener's thread) with whether a pad is connected, at
    // first and whenever that changes.
    void watch_connected(std::function<void(bool connected)> changed);

    // Calls `failed` (on the listener's thread) with the words of each launch that
    // started nothing, while the settings ask for a notification of it.
    void watch_failed_launches(std::function<void(const std::string& words)> failed);

private:
    platform::SingleInstance& instance_;
    std::shared_ptr<ConnectionState> connection_ = std::make_shared<ConnectionState>();
    std::shared_ptr<WritingLock> writing_lock_ = std::make_shared<WritingLock>();
    std::shared_ptr<Activity> activity_ = make_activity();
};

}  // namespace zezo::background
