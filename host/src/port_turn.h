#pragma once
// Turns at the pad's port for those who take it from the device listener: uploads,
// one at a time in the order they asked, and the hand-over before the process
// becomes the other program of the pair.

#include <chrono>

#include "shared_state.h"

namespace zezo {

// Raises WritingLock (waking the listener) and waits for the turns taken before it;
// on destruction lowers the flag once nobody else is queued. The mutex is held only
// to take a ticket or hand in the turn, never while the holder uses the port.
class PortTurn {
public:
    explicit PortTurn(WritingLock& lock);
    ~PortTurn();
    PortTurn(const PortTurn&) = delete;
    PortTurn& operator=(const PortTurn&) = delete;

private:
    WritingLock& lock_;
};

// Keeps the port from the listener from construction to the end of the process, so
// that the process can become the other program of the pair without losing what the
// pad sends: uploads already queued finish first, the listener handles the lines it
// has already read and closes the port, and later bytes wait in the port's buffer
// for the next program. Waits at most `limit` for the listener (a launch in progress
// is the longest it takes).
class PortHandover {
public:
    PortHandover(ConnectionState& connection, WritingLock& lock,
                 std::chrono::milliseconds limit = std::chrono::seconds(2));

private:
    PortTurn turn_;
};

}  // namespace zezo
