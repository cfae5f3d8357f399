#pragma once
// The two values that the host's threads share. Each is created once at start-up
// and shared by reference count; each guards its value with its own mutex, and no
// holder ever takes both mutexes at once.

#include <mutex>
#include <optional>
#include <string>

namespace zezo {

// Name of the serial port that the device listener holds open; empty otherwise.
// Written only by the device listener.
struct ConnectionState {
    std::mutex mutex;
    std::optional<std::string> port_name;
};

// True while a layout upload owns the serial port. Written only by the upload.
struct WritingLock {
    std::mutex mutex;
    bool writing = false;
};

}  // namespace zezo
