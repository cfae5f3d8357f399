// The claim is an flock on a file in the user's runtime folder, so a crashed instance
// never leaves it behind; later starts reach the holder through a Unix socket beside
// it, accepted only from the same user. Across exec the two descriptors stay open
// and their numbers travel in an environment variable that the next program takes
// out again. The holder watches the folder: a lock file or socket that something
// removed (a cleaner of /tmp), or a folder made again (a logout and a login), gets
// its names again, so later starts still find the holder. Each request has one
// deadline, however slowly its bytes come, so no asker holds up the others.

#include "platform/single_instance.h"

#include "platform/instance_folder.h"
#include "platform/own_environment.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <thread>
#include <utility>

namespace zezo::platform {

namespace {

using namespace std::chrono_literals;

constexpr const char* handover_variable = "BRENVIK_ZEZO_INSTANCE";
constexpr const char* carried_variable = "BRENVIK_ZEZO_CARRIED";
// More than the program hands on; a bound on what a stray descriptor could make us read.
constexpr std::size_t carried_limit = std::size_t{16} << 20;
constexpr const char* lock_name = "com.brenvik.zezo.lock";
constexpr const char* socket_name = "com.brenvik.zezo.socket";
// "show\n", or "show <token>\n" with the desktop's token for raising the window.
constexpr std::string_view show_request = "show\n";
constexpr std::string_view show_with_token = "show ";
// Startup ids and activation tokens are short printable ASCII; anything else is no token.
constexpr std::size_t activation_token_limit = 256;
constexpr std::string_view run_request = "run\n";
constexpr std::string_view answer_ok = "ok\n";
// "command <bytes>\n" and that many bytes: a command line's request.
constexpr std::string_view command_request = "command ";
constexpr std::size_t command_request_limit = std::size_t{8} * 1024 * 1024;
constexpr int command_answer_limit_ms = std::chrono::milliseconds(command_answer_limit).count();
// How long a command line that withdrew its request reads on for what the instance still
// says (a queued upload is dropped at once; one about to send says so within a second).
constexpr int withdrawal_limit_ms = 5'000;
// How long a start keeps trying to reach an instance that holds the lock but cannot be
// reached (it is starting, or its socket is being made again).
constexpr auto reach_limit = 5s;
constexpr auto reach_retry = 20ms;
// An instance that is closing lets the request wait for the process's next program, which
// may first wait for an upload to end.
constexpr time_t answer_limit_seconds = 30;
// After a failed accept (no descriptor to spare), before trying again.
constexpr int accept_retry_ms = 100;
// How long an asker has to send a start, or a command's first line; the command's
// text then has as long as its answer may take, on the command's own thread.
constexpr auto request_limit = 3s;
constexpr auto command_text_limit = command_answer_limit;

using Deadline = std::chrono::steady_clock::time_point;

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

// What the program before handed on with the claim; the descriptor and the variable
// go, so that nothing started from here inherits them.
std::string inherited_carried() {
    const char* value = std::getenv(carried_variable);
    if (!value) return {};
    int fd = -1;
    const bool parsed = std::sscanf(value, "%d", &fd) == 1;
    ::unsetenv(carried_variable);
    if (!parsed || fd < 3) return {};
    std::string carried;
    char buffer[65536];
    for (ssize_t got; carried.size() < carried_limit && (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        carried.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return carried;
}

// An anonymous memory file holding `carried`, read from its start, left open across
// exec; -1 when none can be made.
int carried_file(std::string_view carried) {
    const int fd = ::memfd_create("brenvik-zezo-carried", 0);
    if (fd < 0) return -1;
    for (std::size_t written = 0; written < carried.size();) {
        const ssize_t put = ::write(fd, carried.data() + written, carried.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            ::close(fd);
            return -1;
        }
        written += static_cast<std::size_t>(put);
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

int listen_at(const std::filesystem::path& path) {
    sockaddr_un address;
    if (!socket_address(path, address)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    ::unlink(path.c_str());  // left by an instance that crashed; we hold the lock now
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A connection to the instance that listens at `path`, or -1.
int connect_to(const std::filesystem::path& path) {
    sockaddr_un address;
    if (!socket_address(path, address)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Receives what has come, waiting until `deadline` at most: the byte count, 0 at the
// end of the stream, -1 on a failure or once the deadline has passed.
ssize_t receive_by(int fd, char* buffer, std::size_t size, Deadline deadline) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return -1;
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) return -1;
        if (ready <= 0) continue;
        const auto got = ::recv(fd, buffer, size, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        return got;
    }
}

// Reads exactly `size` bytes by `deadline`.
std::optional<std::string> receive_exactly(int fd, std::size_t size, Deadline deadline) {
    std::string bytes(size, '\0');
    for (std::size_t got = 0; got < size;) {
        const auto part = receive_by(fd, bytes.data() + got, size - got, deadline);
        if (part <= 0) return std::nullopt;
        got += static_cast<std::size_t>(part);
    }
    return bytes;
}

// The request's first line, its line feed included, as far as it came by `deadline`:
// read byte by byte, so that a command's text stays in the connection.
std::string receive_request_line(int fd, Deadline deadline) {
    std::string line;
    char c = 0;
    while (line.size() < show_with_token.size() + activation_token_limit + 1 && receive_by(fd, &c, 1, deadline) == 1) {
        line.push_back(c);
        if (c == '\n') break;
    }
    return line;
}

bool is_activation_token(std::string_view text) {
    return !text.empty() && text.size() <= activation_token_limit &&
           std::ranges::all_of(text, [](char c) { return c > ' ' && c < 0x7f; });
}

// What the desktop gave this start for raising a window: a Wayland activation token,
// else an X11 startup notification id; empty when neither (or not one).
std::string activation_token_of_this_start() {
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const char* value = std::getenv(name);
        if (value && is_activation_token(value)) return value;
    }
    return {};
}

std::string show_request_of_this_start() {
    const std::string token = activation_token_of_this_start();
    return token.empty() ? std::string(show_request) : std::string(show_with_token) + token + "\n";
}

// A show request's token ("" for none); nothing when the line is no show request.
std::optional<std::string> shown_token(std::string_view line) {
    if (line == show_request) return std::string();
    if (!line.starts_with(show_with_token) || !line.ends_with('\n')) return std::nullopt;
    const auto token = line.substr(show_with_token.size(), line.size() - show_with_token.size() - 1);
    if (!is_activation_token(token)) return std::nullopt;
    return std::string(token);
}

std::optional<std::size_t> command_size(std::string_view line) {
    if (!line.starts_with(command_request) || !line.ends_with('\n')) return std::nullopt;
    const auto digits = line.substr(command_request.size(), line.size() - command_request.size() - 1);
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    std::size_t size = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        size = size * 10 + static_cast<std::size_t>(c - '0');
    }
    if (size > command_request_limit) return std::nullopt;
    return size;
}

enum class Reach { answered, unreachable, silent };

// Asks the instance that listens at `path`, and waits for its answer.
Reach ask(const std::filesystem::path& path, std::string_view request) {
    const int fd = connect_to(path);
    if (fd < 0) return Reach::unreachable;
    Reach reach = Reach::unreachable;
    if (send_all(fd, request)) {
        const timeval limit{answer_limit_seconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char answer[8];
        ssize_t got = 0;
        do {
            got = ::recv(fd, answer, sizeof answer, MSG_WAITALL);
        } while (got < 0 && errno == EINTR);
        if (got >= 0 && std::string_view(answer, static_cast<std::size_t>(got)) == answer_ok) reach = Reach::answered;
        // Ended without an answer: the instance closed (the claim is free, or about to be).
        else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            reach = Reach::silent;
    }
    ::close(fd);
    return reach;
}

// Written to by the signal handler while a command line waits for its answer.
volatile std::sig_atomic_t interrupt_write_fd = -1;

// While it lives, Ctrl+C (SIGINT), SIGTERM and SIGHUP make `fd()` readable instead of
// ending the process; the actions before it come back after it.
class InterruptWatch {
public:
    InterruptWatch() {
        if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
        interrupt_write_fd = pipe_[1];
        struct sigaction action {};
        action.sa_handler = [](int) {
            const int saved = errno;
            [[maybe_unused]] const auto ignored = ::write(interrupt_write_fd, "x", 1);
            errno = saved;
        };
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(signals); ++i) ::sigaction(signals[i], &action, &before_[i]);
    }
    ~InterruptWatch() {
        if (pipe_[0] < 0) return;
        for (std::size_t i = 0; i < std::size(signals); ++i) ::sigaction(signals[i], &before_[i], nullptr);
        interrupt_write_fd = -1;
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    int fd() const { return pipe_[0]; }
    // Takes one interruption back; true when there was one.
    bool take() const {
        char byte = 0;
        return pipe_[0] >= 0 && ::read(pipe_[0], &byte, 1) == 1;
    }

private:
    static constexpr int signals[] = {SIGINT, SIGTERM, SIGHUP};
    int pipe_[2] = {-1, -1};
    struct sigaction before_[std::size(signals)]{};
};

// Runs a command line's request, with `asker_left` asked for once the asker hangs up
// (or withdraws its request by shutting down its side).
void run_command(const CommandRequestHandler& command, const std::string& request, int connection) {
    std::stop_source asker_left;
    int ended[2] = {-1, -1};
    std::thread watcher;
    if (::pipe2(ended, O_CLOEXEC) == 0) {
        watcher = std::thread([&asker_left, connection, ended = ended[0]] {
            pollfd waits[] = {{connection, POLLRDHUP, 0}, {ended, POLLIN, 0}};
            while (::poll(waits, 2, -1) < 0 && errno == EINTR) {
            }
            if (waits[0].revents) asker_left.request_stop();
        });
    }
    command(
        request, [connection](std::string_view line) { return send_all(connection, std::string(line) + "\n"); },
        asker_left.get_token());
    if (watcher.joinable()) {
        while (::write(ended[1], "x", 1) < 0 && errno == EINTR) {
        }
        watcher.join();
        ::close(ended[0]);
        ::close(ended[1]);
    }
    ::close(connection);
}

bool from_same_user(int connection) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

// The folder the claim lives in: where its socket was made, also after an exec.
std::optional<std::filesystem::path> folder_of(int socket_fd) {
    sockaddr_un address{};
    socklen_t size = sizeof address;
    if (::getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0 || address.sun_family != AF_UNIX ||
        size <= offsetof(sockaddr_un, sun_path) || address.sun_path[0] != '/')
        return std::nullopt;
    const std::string path(address.sun_path, strnlen(address.sun_path, size - offsetof(sockaddr_un, sun_path)));
    return std::filesystem::path(path).parent_path();
}

}  // namespace

std::unique_ptr<SingleInstance> SingleInstance::claim(StartRequest request) {
    if (auto inherited = inherited_claim()) {
        std::unique_ptr<SingleInstance> instance(new SingleInstance(inherited->first, inherited->second));
        instance->carried_ = inherited_carried();
        return instance;
    }

    const auto folder = instance_folder();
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
        // Held: the holder listens, or is about to. Once it has answered, or has been
        // silent for long, we are done; one that closed leaves the claim to us.
        const auto reach = ask(socket_path, request == StartRequest::keep_running ? std::string(run_request)
                                                                                  : show_request_of_this_start());
        if (reach != Reach::unreachable || std::chrono::steady_clock::now() > deadline) return nullptr;
        std::this_thread::sleep_for(reach_retry);
    }
}

SingleInstance::~SingleInstance() {
    stop_serving();
    if (socket_fd_ >= 0) ::close(socket_fd_);
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

void SingleInstance::serve(std::function<void(const std::string&)> show, CommandRequestHandler command) {
    if (socket_fd_ < 0 || serving_.joinable()) return;
    int stop[2];
    if (::pipe2(stop, O_CLOEXEC) != 0) return;
    stop_fd_ = stop[1];
    show_ = std::move(show);
    command_ = std::move(command);
    serving_ = std::thread([this, stop = stop[0]] {
        answer_starts(stop);
        ::close(stop);
    });
}

void SingleInstance::stop_serving() {
    if (!serving_.joinable()) return;
    while (::write(stop_fd_, "x", 1) < 0 && errno == EINTR) {
    }
    serving_.join();
    ::close(std::exchange(stop_fd_, -1));
}

void SingleInstance::answer_starts(int stop) {
    const auto folder = folder_of(socket_fd_);
    std::optional<FolderWatch> watch;
    if (folder) watch.emplace(*folder);
    restore_names();  // they may have gone while this process became this program
    for (;;) {
        const auto folder_waits = watch ? watch->waits() : std::array{pollfd{-1, 0, 0}, pollfd{-1, 0, 0}};
        pollfd waits[] = {{stop, POLLIN, 0}, {socket_fd_, POLLIN, 0}, folder_waits[0], folder_waits[1]};
        const int ready = ::poll(waits, 4, watch ? watch->timeout_ms() : -1);
        if (ready < 0) continue;  // EINTR
        if (waits[0].revents) break;
        if (watch && (ready == 0 || waits[2].revents || waits[3].revents)) {
            watch->update();
            restore_names();
        }
        if (!waits[1].revents) continue;
        const int connection = ::accept4(socket_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            // Out of descriptors (or memory) for now: the start waits in the queue.
            if (errno != EINTR && errno != ECONNABORTED) {
                pollfd wait_for_stop{stop, POLLIN, 0};
                ::poll(&wait_for_stop, 1, accept_retry_ms);
            }
            continue;
        }
        const auto accepted = std::chrono::steady_clock::now();
        if (!from_same_user(connection)) {
            ::close(connection);
            continue;
        }
        const std::string text = receive_request_line(connection, accepted + request_limit);
        const auto token = shown_token(text);
        if (token || text == run_request) {
            ::send(connection, answer_ok.data(), answer_ok.size(), MSG_NOSIGNAL);
            if (token) show_(*token);
        } else if (const auto size = command_size(text); size && command_) {
            // Commands take seconds (an upload); starts are answered meanwhile.
            std::thread([command = command_, connection, size = *size, deadline = accepted + command_text_limit] {
                if (const auto request = receive_exactly(connection, size, deadline)) {
                    run_command(command, *request, connection);
                    return;
                }
                ::close(connection);
            }).detach();
            continue;
        }
        ::close(connection);
    }
}

void SingleInstance::restore_names() {
    const auto folder = folder_of(socket_fd_);
    if (!folder) return;
    const auto lock_path = *folder / lock_name;
    struct stat held {};
    struct stat named {};
    if (::fstat(lock_fd_, &held) == 0 &&
        (::lstat(lock_path.c_str(), &named) != 0 || named.st_ino != held.st_ino || named.st_dev != held.st_dev)) {
        // Another instance may have come in between and hold the new file: then it is first.
        const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::dup3(fd, lock_fd_, O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    }
    const auto socket_path = *folder / socket_name;
    if (::lstat(socket_path.c_str(), &named) != 0 && errno == ENOENT) {
        if (const int fd = listen_at(socket_path); fd >= 0) {
            ::dup3(fd, socket_fd_, O_CLOEXEC);
            ::close(fd);
        }
    }
}

void SingleInstance::continue_as(const std::string& program, const std::vector<std::string>& arguments,
                                 std::string_view carried, const std::string& activation_token) {
    // The descriptors stay as they are from here on; starts wait for the next program.
    const bool served = serving_.joinable();
    stop_serving();
    // Nothing else of this program's (the serial port, the display, the web engine's
    // channels) stays open in the next one.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    std::vector<std::string> environment = environment_for_programs();
    // A later start's token in place of the one this process was started with, if any.
    // GTK reads the X11 name, newer toolkits the Wayland one; each ignores a token that
    // is not its kind.
    if (!activation_token.empty()) {
        std::erase_if(environment, [](const std::string& entry) {
            return entry.starts_with("DESKTOP_STARTUP_ID=") || entry.starts_with("XDG_ACTIVATION_TOKEN=");
        });
        environment.push_back("DESKTOP_STARTUP_ID=" + activation_token);
        environment.push_back("XDG_ACTIVATION_TOKEN=" + activation_token);
    }
    if (lock_fd_ >= 0) {
        set_close_on_exec(lock_fd_, false);
        set_close_on_exec(socket_fd_, false);
        environment.push_back(std::string(handover_variable) + "=" + std::to_string(lock_fd_) + ":" +
                              std::to_string(socket_fd_));
    }
    const int carried_fd = carried.empty() ? -1 : carried_file(carried);
    if (carried_fd >= 0) environment.push_back(std::string(carried_variable) + "=" + std::to_string(carried_fd));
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
    const int exec_error = errno;

    // Not started: this program goes on as it was.
    if (carried_fd >= 0) ::close(carried_fd);
    if (lock_fd_ >= 0) {
        set_close_on_exec(lock_fd_, true);
        set_close_on_exec(socket_fd_, true);
    }
    if (served) serve(std::move(show_), std::move(command_));
    errno = exec_error;
}

AskEnd SingleInstance::ask_running_instance(std::string_view request,
                                            const std::function<void(std::string_view line)>& on_line,
                                            OnInterrupt interrupt) {
    const auto folder = instance_folder();
    if (!folder) return AskEnd::unreachable;
    const int fd = connect_to(*folder / socket_name);
    if (fd < 0) return AskEnd::unreachable;
    // Watched from before the instance has the request, so that none of it runs unwatched.
    const std::optional<InterruptWatch> interrupts =
        interrupt == OnInterrupt::withdraw ? std::optional<InterruptWatch>(std::in_place) : std::nullopt;
    const int interrupt_fd = interrupts ? interrupts->fd() : -1;
    if (!send_all(fd, std::string(command_request) + std::to_string(request.size()) + "\n") || !send_all(fd, request)) {
        ::close(fd);
        return AskEnd::unreachable;
    }
    std::string pending;
    std::size_t lines = 0;
    // Reads what has come; false once the instance has closed the channel.
    const auto read_more = [&] {
        char buffer[4096];
        auto got = ::recv(fd, buffer, sizeof buffer, 0);
        while (got < 0 && errno == EINTR) got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        pending.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t feed; (feed = pending.find('\n')) != std::string::npos; pending.erase(0, feed + 1)) {
            on_line(std::string_view(pending).substr(0, feed));
            ++lines;
        }
        return true;
    };
    // Waits for the instance's next bytes or an interruption: 1, 2, or 0 after `limit_ms`.
    const auto wait = [&](int limit_ms) {
        pollfd waits[] = {{fd, POLLIN, 0}, {interrupt_fd, POLLIN, 0}};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            const int ready =
                ::poll(waits, interrupt_fd >= 0 ? 2 : 1, static_cast<int>(std::max<long>(0, left.count())));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return 0;
            if (interrupt_fd >= 0 && waits[1].revents && interrupts->take()) return 2;
            if (waits[0].revents) return 1;
        }
    };

    AskEnd end = AskEnd::closed;
    for (;;) {
        const int woken = wait(command_answer_limit_ms);
        if (woken == 1 && read_more()) continue;
        if (woken != 1) end = woken == 2 ? AskEnd::interrupted : AskEnd::gave_up;
        break;
    }
    if (end != AskEnd::closed) {
        // The instance withdraws what has not begun and closes; what has, says so in its
        // next line. A second interruption stops waiting for that.
        ::shutdown(fd, SHUT_WR);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(withdrawal_limit_ms);
        for (const auto before = lines; lines == before;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || wait(static_cast<int>(left.count())) != 1 || !read_more()) break;
        }
    }
    ::close(fd);
    return end;
}

}  // namespace zezo::platform
