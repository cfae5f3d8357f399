#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string_view>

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
    sigset_t no_signals;
    sigemptyset(&no_signals);
    const int descriptor_limit = highest_descriptor_limit();

    // The intermediate child starts the program and exits at once; we reap it here,
    // and the program, orphaned, is reaped by init. So no zombie is left and no
    // handle kept, without waiting for the program itself.
    const pid_t intermediate = ::fork();
    if (intermediate < 0) return;
    if (intermediate == 0) {
        if (::_Fork() == 0) {
            ::setsid();
            // Other threads may block signals, and GUI toolkits ignore SIGPIPE;
            // the program should start with neither.
            ::sigprocmask(SIG_SETMASK, &no_signals, nullptr);
            ::signal(SIGPIPE, SIG_DFL);
            // Descriptors without close-on-exec (a serial port, the toolkit's pipes)
            // must not stay open in the program.
            if (::close_range(3, ~0U, 0) != 0) {
                for (int fd = 3; fd < descriptor_limit; ++fd) ::close(fd);
            }
            ::execve(executable->c_str(), argv.data(), environ);
            ::_exit(127);
        }
        ::_exit(0);
    }
    while (::waitpid(intermediate, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace zezo::platform
