#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string_view>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zezo::platform {

namespace {

bool is_executable_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The executable that execvp would run. Resolved before forking, because between
// fork and exec a multi-threaded process may only make async-signal-safe calls.
std::optional<std::string> resolve_program(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path_variable = std::getenv("PATH");
    std::string_view search = path_variable ? path_variable : "/bin:/usr/bin";
    while (true) {
        const auto end = search.find(':');
        const auto folder = search.substr(0, end);
        const auto candidate = (folder.empty() ? std::string(".") : std::string(folder)) + "/" + program;
        if (is_executable_file(candidate)) return candidate;
        if (end == std::string_view::npos) return std::nullopt;
        search.remove_prefix(end + 1);
    }
}

struct LaunchPlan {
    const char* executable;
    char* const* argv;
    int descriptor_limit;
};

// The program's side, in a vfork child that shares our memory until execve: only
// async-signal-safe calls, and none of our signal handlers may run here.
[[noreturn]] void exec_program(const LaunchPlan& plan) {
    ::setsid();
    // Handled signals go back to their defaults, and so does SIGPIPE, which GUI
    // toolkits ignore; then nothing stays blocked (other threads may block some).
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_DFL) continue;
        if (current.sa_handler != SIG_IGN || signal == SIGPIPE) ::sigaction(signal, &default_action, nullptr);
    }
    sigset_t no_signals;
    sigemptyset(&no_signals);
    ::sigprocmask(SIG_SETMASK, &no_signals, nullptr);
    // Descriptors without close-on-exec (a serial port, the toolkit's pipes)
    // must not stay open in the program.
    if (::close_range(3, ~0U, 0) != 0) {
        for (int fd = 3; fd < plan.descriptor_limit; ++fd) ::close(fd);
    }
    ::execve(plan.executable, plan.argv, environ);
    ::_exit(127);
}

// The intermediate child: it vforks the program and ends at once, so the program is
// orphaned to init and no zombie or handle is left with us.
int run_intermediate(void* plan) {
    if (::vfork() == 0) exec_program(*static_cast<const LaunchPlan*>(plan));
    ::_exit(0);
}

int highest_descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 65536) return 65536;
    return static_cast<int>(limit.rlim_cur);
}

}  // namespace

void start_detached(const std::string& program, const std::vector<std::string>& arguments) {
    if (program.empty()) return;
    const auto executable = resolve_program(program);
    if (!executable) return;

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    LaunchPlan plan{executable->c_str(), argv.data(), highest_descriptor_limit()};

    // Neither child copies this large process's page tables, as fork would (that
    // alone took several milliseconds per launch): the intermediate shares our
    // memory on a stack of its own while we wait for it (CLONE_VM | CLONE_VFORK),
    // and it starts the program with vfork. Signals stay blocked meanwhile, so that
    // no handler of ours runs in a child.
    std::vector<char> stack(64 * 1024);
    sigset_t all_signals;
    sigset_t previous;
    sigfillset(&all_signals);
    ::pthread_sigmask(SIG_SETMASK, &all_signals, &previous);
    const pid_t intermediate = ::clone(run_intermediate, stack.data() + stack.size(), CLONE_VM | CLONE_VFORK | SIGCHLD,
                                       &plan);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (intermediate < 0) return;
    while (::waitpid(intermediate, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace zezo::platform
