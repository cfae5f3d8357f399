#include "port_turn.h"

#include <algorithm>

namespace zezo {

namespace {

constexpr std::chrono::milliseconds withdrawal_check{50};

// Hands the turn on past the tickets given back; the caller holds the mutex.
void hand_on(WritingLock& lock) {
    ++lock.uploads_finished;
    while (lock.uploads_withdrawn.erase(lock.uploads_finished) != 0) ++lock.uploads_finished;
    lock.writing = lock.uploads_finished != lock.uploads_queued;
}

}  // namespace

PortTurn::PortTurn(WritingLock& lock, const std::stop_token& withdraw,
                   std::optional<std::chrono::steady_clock::time_point> give_up_at)
    : lock_(lock) {
    {
        std::unique_lock guard(lock_.mutex);
        ticket_ = lock_.uploads_queued++;
        lock_.writing = true;
        lock_.port_wanted.signal();
        const auto our_turn = [&] { return lock_.uploads_finished == ticket_; };
        bool came = false;
        if (!withdraw.stop_possible() && !give_up_at) {
            lock_.upload_finished.wait(guard, our_turn);
            came = true;
        }
        // A withdrawal is looked for between waits, not heard through a stop_callback,
        // whose hand-off at its destruction can deadlock (mingw's libstdc++ 12).
        while (!came && !withdraw.stop_requested()) {
            auto until = std::chrono::steady_clock::now() + withdrawal_check;
            if (give_up_at) until = std::min(until, *give_up_at);
            came = lock_.upload_finished.wait_until(guard, until, our_turn);
            if (give_up_at && std::chrono::steady_clock::now() >= *give_up_at) break;
        }
        // Withdrawn as the turn came: it goes on to the next at once.
        held_ = came && !withdraw.stop_requested();
        if (held_) return;
        if (!came) {
            lock_.uploads_withdrawn.insert(ticket_);
            return;
        }
        hand_on(lock_);
    }
    lock_.upload_finished.notify_all();
}

PortTurn::~PortTurn() {
    if (!held_) return;  // the turn before hands on past the ticket given back
    {
        std::lock_guard guard(lock_.mutex);
        hand_on(lock_);
    }
    lock_.upload_finished.notify_all();
}

PortHandover::PortHandover(ConnectionState& connection, WritingLock& lock, std::chrono::milliseconds listener_limit,
                           std::chrono::milliseconds uploads_limit)
    : turn_(lock, {}, std::chrono::steady_clock::now() + uploads_limit) {
    std::unique_lock guard(connection.mutex);
    connection.changed.wait_for(guard, listener_limit, [&] { return !connection.port_name; });
}

}  // namespace zezo
