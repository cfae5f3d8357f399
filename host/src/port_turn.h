#pragma once
// Turns at the pad's port for those who take it from the device listener: uploads,
// one at a time in the order they asked, and the hand-over before the process
// becomes the other program of the pair.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>

#include "shared_state.h"

namespace zezo {

// Raises WritingLock (waking the listener) and waits for the turns taken before it;
// on destruction lowers the flag once nobody else is queued. The mutex is held only
// to take a ticket or hand in the turn, never while the holder uses the port. A turn
// holds everything that follows from the pad's answer too (a backup, the answer to
// whoever asked), so that a hand-over, which waits for the turns before it, never
// cuts them off.
class PortTurn {
public:
    // Gives the ticket back, without the turn, when `withdraw` is asked for or
    // `give_up_at` passes before the turn comes.
    explicit PortTurn(WritingLock& lock, const std::stop_token& withdraw = {},
                      std::optional<std::chrono::steady_clock::time_point> give_up_at = std::nullopt);
    ~PortTurn();
    PortTurn(const PortTurn&) = delete;
    PortTurn& operator=(const PortTurn&) = delete;

    // False when the ticket was given back before its turn.
    bool held() const { return held_; }

private:
    WritingLock& lock_;
    std::uint64_t ticket_ = 0;
    bool held_ = false;
};

// Keeps the port from the listener from construction to the end of the process, so
// that the process can become the other program of the pair without losing what the
// pad sends: uploads already queued finish first, with their backups and answers
// (for at most `uploads_limit`: a start that arrives meanwhile waits 30 s for the
// next program), the listener handles the lines it has already read and closes the
// port, and later bytes wait in the port's buffer for the next program. Waits at most
// `listener_limit` for the listener (a launch in progress is the longest it takes).
class PortHandover {
public:
    PortHandover(ConnectionState& connection, WritingLock& lock,
                 std::chrono::milliseconds listener_limit = std::chrono::seconds(2),
                 std::chrono::milliseconds uploads_limit = std::chrono::seconds(20));

private:
    PortTurn turn_;
};

}  // namespace zezo
