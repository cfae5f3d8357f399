#pragma once
// The two values that the host's threads share. Each is created once at start-up
// and shared by reference count; each guards its value with its own mutex, and no
// holder ever takes both mutexes at once.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "device_problem.h"
#include "platform/wakeup.h"

namespace zezo {

// Name of the serial port that the device listener holds open; empty otherwise.
// Beside it, why the pad's port would not open at the listener's last try; empty
// while connected and while no pad is present. Written only by the device listener.
struct ConnectionState {
    std::mutex mutex;
    std::optional<std::string> port_name;
    std::optional<DeviceProblem> problem;
    // Notified after every change of `port_name` or `problem`.
    std::condition_variable changed;
};

// A copy of what ConnectionState holds, taken under its mutex.
struct ConnectionStatus {
    std::optional<std::string> port_name;
    std::optional<DeviceProblem> problem;

    bool operator==(const ConnectionStatus&) const = default;
};

// True while a layout upload owns the serial port, or waits for it. Written only by
// the upload.
struct WritingLock {
    std::mutex mutex;
    bool writing = false;
    // Uploads take the port one at a time, in the order they asked for it, so the
    // pad ends up with the layout saved last; `writing` stays true until the last
    // upload in the queue has finished.
    std::uint64_t uploads_queued = 0;
    std::uint64_t uploads_finished = 0;
    // Tickets given back before their turn came (the asker left): skipped, counted
    // as finished when the turn reaches them.
    std::set<std::uint64_t> uploads_withdrawn;
    std::condition_variable upload_finished;
    // Signalled each time `writing` turns true, so a listener waiting on a quiet pad
    // lets go of the port at once instead of at its next time-out.
    platform::Wakeup port_wanted;
};

}  // namespace zezo
