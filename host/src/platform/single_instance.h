#pragma once
// One running instance per user, shared by the window program and the background
// program. The first start holds an exclusive lock and a local socket (on Windows a
// named mutex and a named pipe); a later start asks it to show its window and ends.
// Lock and socket belong to the process, not to the program: they pass on when the
// process becomes the other program of the pair, and the system releases them when
// it ends, however it ends.

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zezo::platform {

// What a later start asks of the running instance.
enum class StartRequest {
    show_window,   // a start by the user
    keep_running,  // a start at login: the instance that runs listens already, nothing to show
};

// A command line's request to the running instance (its text), answered with lines
// through `answer` (false once the asker is gone), on a thread of its own.
// `asker_left` is asked for as soon as the asker hangs up or withdraws the request.
using CommandRequestHandler =
    std::function<void(const std::string& request, const std::function<bool(std::string_view line)>& answer,
                       const std::stop_token& asker_left)>;

// How long a command line waits for each next line of the running instance's answer (and
// the instance for the rest of its request): an upload queued behind others, a pad that
// takes its time to confirm.
inline constexpr std::chrono::seconds command_answer_limit{120};

// How a command line's request to the running instance ended.
enum class AskEnd {
    unreachable,  // no instance could be reached (none runs)
    closed,       // the instance closed the channel, after its answer or without one
    // Withdrawn: the asker hung up its side and read on until the instance's next line or
    // its close (or a few seconds), so that a line saying how far the request got
    // still arrives.
    gave_up,      // no line came within the command's limit
    interrupted,  // Ctrl+C (or a request to end) while waiting
};

// What Ctrl+C (SIGINT, and SIGTERM and SIGHUP) does to a command line waiting for the
// running instance: end it at once, or withdraw the request and let the caller end.
enum class OnInterrupt { end_process, withdraw };

class SingleInstance {
public:
    // The running instance's claim, or null when another instance runs: it has answered
    // `request` (or could not be reached), and this one should end. An instance that is
    // closing answers nothing; the request waits for whichever process holds the
    // claim next, or this start takes the claim once it is free.
    static std::unique_ptr<SingleInstance> claim(StartRequest request = StartRequest::show_window);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Answers later starts on a thread of its own, calling `show` there for each
    // that asks for the window; a command line's request (from the same user only)
    // goes to `command` on a thread of its own, so starts are answered meanwhile.
    // `show` gets what the desktop gave that start for the window it raises: its
    // startup notification id (X11) or activation token (Wayland), empty when none.
    void serve(std::function<void(const std::string& activation_token)> show, CommandRequestHandler command = {});

    // For a command line: hands `request` to the instance that runs and gives each line
    // of its answer to `on_line` as it comes, until the instance closes the channel, the
    // command's limit passes without a line, or the user interrupts the wait.
    static AskEnd ask_running_instance(std::string_view request,
                                       const std::function<void(std::string_view line)>& on_line,
                                       OnInterrupt interrupt = OnInterrupt::end_process);

    // Answers no more starts, and returns once none is being answered: what arrives
    // from now on waits for the next program of this process, or for the next instance
    // once this one has ended. Called when the window program stops for good.
    void stop_serving();

    // Replaces the process with `program`, keeping the claim: descriptors other than
    // the standard ones and the claim's close, signals go back to their defaults.
    // Windows cannot replace a process's program: there `program` starts with the
    // claim's two handles and this process ends. Returns only when the program
    // cannot be started (on Linux with errno saying why). `carried` goes with the
    // claim, in memory only (an anonymous memory file, on Windows a section backed by
    // the paging file), for the next program's `take_carried`. `activation_token` (as
    // `show` got it) goes to the next program's environment, where the toolkit takes
    // it for the first window it maps.
    void continue_as(const std::string& program, const std::vector<std::string>& arguments,
                     std::string_view carried = {}, const std::string& activation_token = {});

    // What the program this process was before handed on with the claim, once; empty
    // when nothing was.
    std::string take_carried() { return std::move(carried_); }

private:
    std::string carried_;
#ifdef _WIN32
    SingleInstance(void* mutex, void* pipe) : mutex_(mutex), pipe_(pipe) {}
    void start_serving();

    void* mutex_;           // the named mutex; null when the claim could not be made (the program then runs unguarded)
    void* pipe_;            // the pipe's server end, once made or handed on; null before
    void* stop_ = nullptr;  // tells the pipe's thread to end
    std::function<void(const std::string&)> show_;
    CommandRequestHandler command_;
    std::thread server_;
#else
    SingleInstance(int lock_fd, int socket_fd) : lock_fd_(lock_fd), socket_fd_(socket_fd) {}

    // The serving thread's loop; `stop` ends it.
    void answer_starts(int stop);
    // Makes the lock file and the socket exist again where later starts look for
    // them, when something (a cleaner of /tmp) removed them.
    void restore_names();

    int lock_fd_;       // -1 when the claim could not be made (the program then runs unguarded)
    int socket_fd_;     // listening, -1 with lock_fd_; replaced by restore_names on the serving thread
    int stop_fd_ = -1;  // written to end the serving thread
    std::function<void(const std::string&)> show_;
    CommandRequestHandler command_;
    std::thread serving_;
#endif
};

}  // namespace zezo::platform
