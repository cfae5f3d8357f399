/*
 * Hands out numbered tickets and counts finished turns, both under the lock's mutex, so holders go
 * in ticket order.
 */
#include "port_turn.h"

#include <cstdint>

namespace zezo {

PortTurn::PortTurn(WritingLock& lock) : lock_(lock) {
    std::unique_lock guard(lock_.mutex);
    const std::uint64_t ticket = lock_.uploads_queued++;
    lock_.writing = true;
    lock_.port_wanted.signal();
    // With three turns finished, ticket 3 goes on at once while ticket 4 waits for one more.
    lock_.upload_finished.wait(guard, [&] { return lock_.uploads_finished == ticket; });
}

PortTurn::~PortTurn() {
    {
        std::lock_guard guard(lock_.mutex);
        ++lock_.uploads_finished;
        lock_.writing = lock_.uploads_finished != lock_.uploads_queued;
    }
    lock_.upload_finished.notify_all();
}

PortHandover::PortHandover(ConnectionState& connection, WritingLock& lock, std::chrono::milliseconds limit)
    : turn_(lock) {
    std::unique_lock guard(connection.mutex);
    // The turn is already held here; the wait ends when the port's name is gone or the limit has
    // passed.
    connection.changed.wait_for(guard, limit, [&] { return !connection.port_name; });
}

}  // namespace zezo
