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
#ifdef _WIN32
    using Handle = void*;  // an auto-reset event, signalled while a signal is pending
#else
    using Handle = int;  // an eventfd, readable while a signal is pending
#endif
    Handle native_handle() const { return handle_; }

private:
    Handle handle_;
};

}  // namespace zezo::platform
