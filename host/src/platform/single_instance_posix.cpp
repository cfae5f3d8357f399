// The claim is an flock on a file in the user's runtime folder, so a crashed copy
// never leaves it behind; later starts reach the holder through a Unix socket beside
// it, accepted only from the same user. Across exec the two descriptors stay open
// and their numbers travel in an environment variable that the next program takes
// out again.

#include "platform/single_instance.h"

#include "platform/own_environment.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

namespace zezo::platform {

namespace {

using namespace std::chrono_literals;

constexpr const char* handover_variable = "BRENVIK_ZEZO_INSTANCE";
constexpr const char* lock_name = "com.brenvik.zezo.lock";
constexpr const char* socket_name = "com.brenvik.zezo.socket";
constexpr std::string_view show_request = "show\n";
// How long a start keeps trying to reach a copy that holds the lock but does not
// listen yet (it is starting, or becoming the other program).
constexpr auto reach_limit = 5s;
constexpr auto reach_retry = 20ms;

// $XDG_RUNTIME_DIR, or a private folder of ours in /tmp that nobody else owns.
std::optional<std::filesystem::path> runtime_folder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') return runtime;
    const std::filesystem::path folder = "/tmp/com.brenvik.zezo-" + std::to_string(::geteuid());
    ::mkdir(folder.c_str(), 0700);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0)
        return std::nullopt;
    return folder;
}

bool socket_address(const std::filesystem::path& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    return true;
}

void set_close_on_exec(int fd, bool close) {
    const int flags = ::fcntl(fd, F_GETFD);
    ::fcntl(fd, F_SETFD, close ? flags | FD_CLOEXEC : flags & ~FD_CLOEXEC);
}

// The claim handed on by the program this process was before; the variable goes,
// so that nothing started from here inherits it.
std::optional<std::pair<int, int>> inherited_claim() {
    const char* value = std::getenv(handover_variable);
    if (!value) return std::nullopt;
    int lock_fd = -1;
    int socket_fd = -1;
    const bool parsed = std::sscanf(value, "%d:%d", &lock_fd, &socket_fd) == 2;
    ::unsetenv(handover_variable);
    if (!parsed || lock_fd < 3 || socket_fd < 3) return std::nullopt;
    // Still ours: the lock is held by this open file, and the socket listens.
    int listening = 0;
    socklen_t size = sizeof listening;
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0 ||
        ::getsockopt(socket_fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening)
        return std::nullopt;
    set_close_on_exec(lock_fd, true);
    set_close_on_exec(socket_fd, true);
    return std::pair{lock_fd, socket_fd};
}

int listen_at(const std::filesystem::path& path) {
    sockaddr_un address;
    if (!socket_address(path, address)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    ::unlink(path.c_str());  // left by a copy that crashed; we hold the lock now
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Asks the copy that listens at `path` to show its window. True once it was reached.
bool ask_to_show(const std::filesystem::path& path) {
    sockaddr_un address;
    if (!socket_address(path, address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool reached = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                         ::send(fd, show_request.data(), show_request.size(), MSG_NOSIGNAL) ==
                             static_cast<ssize_t>(show_request.size());
    if (reached) {
        // Wait for the answer (or the end of the connection), so the request is not
        // cut off; a copy that does not answer is not waited for long.
        const timeval limit{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char answer[8];
        [[maybe_unused]] const auto got = ::recv(fd, answer, sizeof answer, 0);
    }
    ::close(fd);
    return reached;
}

bool from_same_user(int connection) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

}  // namespace

std::unique_ptr<SingleInstance> SingleInstance::claim() {
    if (auto inherited = inherited_claim())
        return std::unique_ptr<SingleInstance>(new SingleInstance(inherited->first, inherited->second));

    const auto folder = runtime_folder();
    if (!folder) return std::unique_ptr<SingleInstance>(new SingleInstance(-1, -1));
    const auto lock_path = *folder / lock_name;
    const auto socket_path = *folder / socket_name;

    const auto deadline = std::chrono::steady_clock::now() + reach_limit;
    for (;;) {
        const int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock_fd < 0) return std::unique_ptr<SingleInstance>(new SingleInstance(-1, -1));
        if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
            const int socket_fd = listen_at(socket_path);
            if (socket_fd < 0) {
                ::close(lock_fd);
                return std::unique_ptr<SingleInstance>(new SingleInstance(-1, -1));
            }
            return std::unique_ptr<SingleInstance>(new SingleInstance(lock_fd, socket_fd));
        }
        ::close(lock_fd);
        // Held: the holder listens, or is about to. Once it has been told, we are done.
        if (ask_to_show(socket_path) || std::chrono::steady_clock::now() > deadline) return nullptr;
        std::this_thread::sleep_for(reach_retry);
    }
}

SingleInstance::~SingleInstance() {
    if (socket_fd_ >= 0) ::close(socket_fd_);
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

void SingleInstance::serve(std::function<void()> show) {
    if (socket_fd_ < 0) return;
    std::thread([fd = socket_fd_, show = std::move(show)] {
        for (;;) {
            const int connection = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;
            }
            const timeval limit{1, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            char request[16];
            const auto got = ::recv(connection, request, sizeof request, 0);
            if (from_same_user(connection) && got == static_cast<ssize_t>(show_request.size()) &&
                std::string_view(request, static_cast<std::size_t>(got)) == show_request) {
                ::send(connection, "ok\n", 3, MSG_NOSIGNAL);
                show();
            }
            ::close(connection);
        }
    }).detach();
}

void SingleInstance::continue_as(const std::string& program, const std::vector<std::string>& arguments) {
    // Nothing else of this program's (the serial port, the display, the web engine's
    // channels) stays open in the next one.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    std::vector<std::string> environment = environment_for_programs();
    if (lock_fd_ >= 0) {
        set_close_on_exec(lock_fd_, false);
        set_close_on_exec(socket_fd_, false);
        environment.push_back(std::string(handover_variable) + "=" + std::to_string(lock_fd_) + ":" +
                              std::to_string(socket_fd_));
    }
    // Ignored signals and the blocked mask survive exec: toolkits ignore SIGPIPE, and
    // the background program lets the system reap its children.
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) ::signal(signal, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);

    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execve(program.c_str(), argv.data(), null_terminated(environment).data());

    // Not started: this program goes on as it was.
    if (lock_fd_ >= 0) {
        set_close_on_exec(lock_fd_, true);
        set_close_on_exec(socket_fd_, true);
    }
}

}  // namespace zezo::platform
