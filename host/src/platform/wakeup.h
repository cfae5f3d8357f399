#pragma once
// Wakes a thread that blocks on a serial port from another thread. Signals do not
// count: one or many before the next wait end that wait once.

namespace zezo::platform {

class Wakeup {
public:
    Wakeup();
    ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    void signal();
    // Takes back a pending signal; true when there was one.
    bool consume();
    // A descriptor that polls readable while a signal is pending.
    int native_handle() const { return fd_; }

private:
    int fd_;
};

}  // namespace zezo::platform
