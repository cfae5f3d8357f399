#pragma once
// One running copy per user, shared by the window program and the background
// program. The first start holds an exclusive lock and a local socket (on Windows a
// named mutex and a named pipe); a later start asks it to show its window and ends.
// Lock and socket belong to the process, not to the program: they pass on when the
// process becomes the other program of the pair, and the system releases them when
// it ends, however it ends.

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zezo::platform {

class SingleInstance {
public:
    // The running copy's claim, or null when another copy runs: it has been asked to
    // show its window (or could not be reached), and this one should end.
    static std::unique_ptr<SingleInstance> claim();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Answers later starts on a thread of its own, calling `show` there for each.
    void serve(std::function<void()> show);

    // Replaces the process with `program`, keeping the claim: descriptors other than
    // the standard ones and the claim's close, signals go back to their defaults.
    // Windows cannot replace a process's program: there `program` starts with the
    // claim's two handles and this process ends. Returns only when the program
    // cannot be started.
    void continue_as(const std::string& program, const std::vector<std::string>& arguments);

private:
#ifdef _WIN32
    SingleInstance(void* mutex, void* pipe) : mutex_(mutex), pipe_(pipe) {}
    void start_serving();
    void stop_serving();

    void* mutex_;  // the named mutex; null when the claim could not be made (the program then runs unguarded)
    void* pipe_;   // the pipe's server end, once made or handed on; null before
    void* stop_ = nullptr;  // tells the pipe's thread to end
    std::function<void()> show_;
    std::thread server_;
#else
    SingleInstance(int lock_fd, int socket_fd) : lock_fd_(lock_fd), socket_fd_(socket_fd) {}

    int lock_fd_;    // -1 when the claim could not be made (the program then runs unguarded)
    int socket_fd_;  // listening, -1 with lock_fd_
#endif
};

}  // namespace zezo::platform
