// Two starts in one test process stand for two instances of the program: the claim is
// made per open lock (or per mutex handle), not per process.

#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <sddl.h>
#else
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#endif

#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "child_processes.h"
#include "pad_process.h"
#include "platform/own_environment.h"
#endif
#include "scoped_environment.h"

namespace zezo::platform {
namespace {

using namespace std::chrono_literals;

// Where the claim lives: on Linux the user's runtime folder, made private to the test.
class SingleInstanceTest : public ::testing::Test {
protected:
    // Declared before the variable, which takes its value from this path.
    testing::TempFolder runtime;
#ifndef _WIN32
    testing::ScopedVariable runtime_variable{"XDG_RUNTIME_DIR", runtime.path().string()};
#endif

    // Serves `instance`, counting the windows it was asked to show.
    void count_shows(SingleInstance& instance) {
        instance.serve([this](const std::string&) {
            std::lock_guard lock(mutex_);
            ++shown_;
            shown_changed_.notify_all();
        });
    }
    bool shown_becomes(int count, std::chrono::milliseconds limit = 2s) {
        std::unique_lock lock(mutex_);
        return shown_changed_.wait_for(lock, limit, [&] { return shown_ == count; });
    }
    int shown() {
        std::lock_guard lock(mutex_);
        return shown_;
    }

private:
    std::mutex mutex_;
    std::condition_variable shown_changed_;
    // Guarded by `mutex_`, as the serving thread writes it and the test thread reads it.
    int shown_ = 0;
};

TEST_F(SingleInstanceTest, AStartAtLoginFindsTheRunningInstanceAndShowsNothing) {
    auto running = SingleInstance::claim();
    ASSERT_TRUE(running);
    count_shows(*running);
    EXPECT_EQ(SingleInstance::claim(StartRequest::keep_running), nullptr);
    EXPECT_EQ(SingleInstance::claim(StartRequest::show_window), nullptr);
    EXPECT_TRUE(shown_becomes(1));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(shown(), 1) << "only the start by the user shows the window";
}

#ifndef _WIN32
// What the desktop gave the later start (its launcher's startup id, a Wayland token)
// reaches the running instance, which raises its window with it.
TEST_F(SingleInstanceTest, AStartHandsTheDesktopsActivationTokenToTheRunningInstance) {
    struct Case {
        std::optional<std::string> wayland, x11;
        std::string handed;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, ""},
        {std::nullopt, "launcher-4242-host-brenvik_zezo-0_TIME1234", "launcher-4242-host-brenvik_zezo-0_TIME1234"},
        {"wayland-token", "x11-id_TIME1", "wayland-token"},
        {"", "x11-id_TIME1", "x11-id_TIME1"},
        {std::nullopt, "two words", ""},            // not a token: the window is shown without one
        {std::nullopt, "id\nshow", ""},             // nor a second request
        {std::nullopt, std::string(257, 'x'), ""},  // nor longer than any desktop makes
        {std::nullopt, std::string(256, 'x'), std::string(256, 'x')},
    };
    auto running = SingleInstance::claim();
    ASSERT_TRUE(running);
    std::mutex mutex;
    std::vector<std::string> handed;
    running->serve([&](const std::string& token) {
        std::lock_guard lock(mutex);
        handed.push_back(token);
    });
    for (const auto& [wayland, x11, expected] : cases) {
        const testing::ScopedVariable wayland_variable("XDG_ACTIVATION_TOKEN", wayland);
        const testing::ScopedVariable x11_variable("DESKTOP_STARTUP_ID", x11);
        EXPECT_EQ(SingleInstance::claim(), nullptr);
    }
    // The serving thread has shown each start by the time it is stopped.
    running->stop_serving();
    std::vector<std::string> expected;
    for (const auto& one : cases) expected.push_back(one.handed);
    EXPECT_EQ(handed, expected);
}

TEST_F(SingleInstanceTest, AStartWhileTheInstanceClosesIsServedByWhoeverHoldsTheClaimNext) {
    auto running = SingleInstance::claim();
    ASSERT_TRUE(running);
    count_shows(*running);
    running->stop_serving();

    // The same process as its next program.
    auto waiting = std::async(std::launch::async, [] { return SingleInstance::claim(); });
    EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout) << "answered while closing";
    count_shows(*running);
    EXPECT_EQ(waiting.get(), nullptr);
    EXPECT_TRUE(shown_becomes(1));

    // The instance ends instead: the start becomes the running instance.
    running->stop_serving();
    waiting = std::async(std::launch::async, [] { return SingleInstance::claim(); });
    EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
    running.reset();
    EXPECT_NE(waiting.get(), nullptr);
    EXPECT_EQ(shown(), 1);
}

TEST_F(SingleInstanceTest, TheRunningInstanceIsFoundAgainAfterItsNamesWereRemoved) {
    auto running = SingleInstance::claim();
    ASSERT_TRUE(running);
    count_shows(*running);
    const auto lock = runtime.path() / "com.brenvik.zezo.lock";
    const auto socket = runtime.path() / "com.brenvik.zezo.socket";

    int shows = 0;
    for (const std::vector<std::filesystem::path>& removed :
         {std::vector{socket}, std::vector{lock, socket}, std::vector{lock}}) {
        for (const auto& path : removed) std::filesystem::remove(path);
        // A later start, once the instance had a moment to notice.
        for (int tries = 0; tries < 100 && !(std::filesystem::exists(lock) && std::filesystem::exists(socket)); ++tries)
            std::this_thread::sleep_for(20ms);
        EXPECT_EQ(SingleInstance::claim(), nullptr) << removed.size() << " removed, from " << removed.front();
        EXPECT_TRUE(shown_becomes(++shows)) << shows;
    }
}

TEST_F(SingleInstanceTest, ServingGoesOnAfterRunningOutOfDescriptors) {
    auto running = SingleInstance::claim();
    ASSERT_TRUE(running);
    count_shows(*running);
    // The serving thread is well under way (the sanitizers' first checks in it need
    // descriptors of their own).
    EXPECT_EQ(SingleInstance::claim(), nullptr);
    ASSERT_TRUE(shown_becomes(1));

    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    const timeval answer_limit{5, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &answer_limit, sizeof answer_limit);
    rlimit limits{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limits), 0);
    // Every descriptor below the lowest free one is taken: no new one can be made.
    const int lowest_free = ::dup(0);
    ::close(lowest_free);
    rlimit exhausted = limits;
    exhausted.rlim_cur = static_cast<rlim_t>(lowest_free);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &exhausted), 0);

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto path = (runtime.path() / "com.brenvik.zezo.socket").string();
    std::memcpy(address.sun_path, path.c_str(), path.size());
    ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::send(client, "show\n", 5, MSG_NOSIGNAL), 5);
    std::this_thread::sleep_for(300ms);  // the instance fails to accept, again and again
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limits), 0);

    char answer[8];
    EXPECT_EQ(::recv(client, answer, sizeof answer, 0), 3);
    ::close(client);
    EXPECT_TRUE(shown_becomes(2));
    EXPECT_EQ(SingleInstance::claim(), nullptr);
    EXPECT_TRUE(shown_becomes(3));
}
#endif

TEST_F(SingleInstanceTest, ALaterStartAsksTheRunningInstanceToShowItsWindowAndEnds) {
    auto running = SingleInstance::claim();
    ASSERT_TRUE(running);
    std::mutex mutex;
    std::condition_variable shown_changed;
    int shown = 0;
    running->serve([&](const std::string&) {
        std::lock_guard lock(mutex);
        ++shown;
        shown_changed.notify_all();
    });

    EXPECT_EQ(SingleInstance::claim(), nullptr);
    std::unique_lock lock(mutex);
    EXPECT_TRUE(shown_changed.wait_for(lock, 2s, [&] { return shown == 1; })) << shown;
}

TEST_F(SingleInstanceTest, ACommandLineGetsTheRunningInstancesAnswerLineByLine) {
    const auto ask = [](std::string_view request) {
        std::vector<std::string> lines;
        const auto end =
            SingleInstance::ask_running_instance(request, [&](std::string_view line) { lines.emplace_back(line); });
        return std::pair{end, lines};
    };
    EXPECT_EQ(ask("{}"), (std::pair{AskEnd::unreachable, std::vector<std::string>{}})) << "no instance runs";

    auto running = SingleInstance::claim();
    ASSERT_TRUE(running);
    running->serve(
        [](const std::string&) {},
        [](const std::string& request, const std::function<bool(std::string_view)>& answer, std::stop_token) {
            answer("size " + std::to_string(request.size()));
            answer(request.substr(0, 11));
        });
    // Far more than the channel's buffers hold, with line feeds inside.
    const std::string request = "{\"payload\":\n" + std::string(200'000, 'x') + "}";
    EXPECT_EQ(ask(request), (std::pair{AskEnd::closed, std::vector<std::string>{"size 200013", "{\"payload\":"}}));
    // As large as the upload of a layout file at its 1 MiB cap makes it: a text of
    // quotes and backslashes is escaped twice over, in the payload and in the stored
    // layout, each byte of the file becoming up to four in the request, twice.
    const std::string largest = "{\"payload\":\n" + std::string(std::size_t{4} * 1024 * 1024 + 64 * 1024, 'x') + "}";
    EXPECT_EQ(ask(largest),
              (std::pair{AskEnd::closed,
                         std::vector<std::string>{"size " + std::to_string(largest.size()), "{\"payload\":"}}));
    // Starts are still answered after it.
    EXPECT_EQ(SingleInstance::claim(), nullptr);
}

#ifndef _WIN32
// Ctrl+C while the instance works on the request: the instance hears that the asker left,
// and what it still says (how far the request got) reaches the asker.
TEST_F(SingleInstanceTest, AnInterruptedCommandLineWithdrawsItsRequestAndHearsTheRest) {
    auto running = SingleInstance::claim();
    ASSERT_TRUE(running);
    std::promise<void> received;
    std::atomic<bool> heard_leaving = false;
    running->serve(
        [](const std::string&) {},
        [&](const std::string&, const std::function<bool(std::string_view)>& answer, std::stop_token asker_left) {
            std::mutex mutex;
            std::condition_variable_any left;
            received.set_value();
            std::unique_lock lock(mutex);
            heard_leaving = left.wait_for(lock, asker_left, 10s, [] { return false; }) || asker_left.stop_requested();
            answer("withdrawn");
        });
    auto asking = std::async(std::launch::async, [] {
        std::vector<std::string> lines;
        const auto end = SingleInstance::ask_running_instance(
            "{}", [&](std::string_view line) { lines.emplace_back(line); }, OnInterrupt::withdraw);
        return std::pair{end, lines};
    });
    received.get_future().wait();
    ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
    ASSERT_EQ(asking.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(asking.get(), (std::pair{AskEnd::interrupted, std::vector<std::string>{"withdrawn"}}));
    EXPECT_TRUE(heard_leaving);
}
#endif

TEST_F(SingleInstanceTest, TheClaimEndsWithTheInstanceThatHeldIt) {
    auto first = SingleInstance::claim();
    ASSERT_TRUE(first);
    first.reset();
    EXPECT_TRUE(SingleInstance::claim());
}

#ifdef _WIN32
// A holder of the name that never answers (hung, or not ours) must not hold up a start.
TEST_F(SingleInstanceTest, AStartDoesNotWaitForeverForAnAnswer) {
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Local\\com.brenvik.zezo");
    ASSERT_TRUE(mutex);
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    const std::wstring name = L"\\\\.\\pipe\\com.brenvik.zezo." + std::to_wstring(session);
    const HANDLE silent = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1,
                                           64, 64, 0, nullptr);
    ASSERT_NE(silent, INVALID_HANDLE_VALUE);

    auto start = std::async(std::launch::async, [] { return SingleInstance::claim(); });
    ASSERT_EQ(start.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(start.get(), nullptr);
    CloseHandle(silent);
    CloseHandle(mutex);
}

// A process of the same user that sends a command's first line a byte at a time
// holds the pipe for a moment at most: a start meanwhile is answered.
TEST_F(SingleInstanceTest, ASlowFirstLineDoesNotHoldUpAStart) {
    auto running = SingleInstance::claim();
    ASSERT_TRUE(running);
    std::atomic<int> shown = 0;
    running->serve([&](const std::string&) { ++shown; },
                   [](const std::string&, const std::function<bool(std::string_view)>& answer, const std::stop_token&) {
                       answer("done");
                   });
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    const std::wstring name = L"\\\\.\\pipe\\com.brenvik.zezo." + std::to_wstring(session);
    HANDLE slow = INVALID_HANDLE_VALUE;
    for (int tries = 0; tries < 100 && slow == INVALID_HANDLE_VALUE; ++tries) {
        slow = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (slow == INVALID_HANDLE_VALUE) std::this_thread::sleep_for(20ms);
    }
    ASSERT_NE(slow, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(slow, "command ", 8, &written, nullptr));
    const std::string byte_by_byte = "40\n" + std::string(40, 'x');
    std::mutex mutex;
    std::condition_variable stop_changed;
    bool stop = false;
    std::atomic<std::size_t> sent = 0;
    std::thread sender([&] {
        std::unique_lock lock(mutex);
        for (const char byte : byte_by_byte) {
            if (stop_changed.wait_for(lock, 900ms, [&] { return stop; })) return;
            DWORD one = 0;
            if (!WriteFile(slow, &byte, 1, &one, nullptr)) return;
            ++sent;
        }
    });

    EXPECT_EQ(SingleInstance::claim(), nullptr);
    for (int tries = 0; tries < 100 && shown == 0; ++tries) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(shown, 1) << "the start was not answered";
    EXPECT_LT(sent, byte_by_byte.size()) << "the start waited for the whole slow request";
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    stop_changed.notify_all();
    sender.join();
    CloseHandle(slow);
}

// Another user may make the pipe's name first, and open it to everyone: a command
// line that reaches it sends it nothing (an upload's layout, say).
TEST_F(SingleInstanceTest, ACommandLineSendsNothingToAPipeAnotherUserMade) {
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    const std::wstring name = L"\\\\.\\pipe\\com.brenvik.zezo." + std::to_wstring(session);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:S-1-5-21-1-2-3-1001D:(A;;GA;;;WD)",
                                                                     SDDL_REVISION_1, &descriptor, nullptr));
    SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
    const HANDLE planted = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                            PIPE_TYPE_BYTE, 1, 64, 64, 0, &security);
    LocalFree(descriptor);
    ASSERT_NE(planted, INVALID_HANDLE_VALUE);
    auto received = std::async(std::launch::async, [planted] {
        std::string bytes;
        if (!ConnectNamedPipe(planted, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return bytes;
        char buffer[256];
        for (DWORD got = 0; ReadFile(planted, buffer, sizeof buffer, &got, nullptr) && got > 0;)
            bytes.append(buffer, got);
        return bytes;
    });

    EXPECT_EQ(SingleInstance::ask_running_instance("{\"payload\":\"secret\"}", [](std::string_view) {}),
              AskEnd::unreachable);
    ASSERT_EQ(received.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(received.get(), "");
    CloseHandle(planted);
}
#endif

#ifndef _WIN32
namespace fs = std::filesystem;

constexpr const char* lock_name = "com.brenvik.zezo.lock";
constexpr const char* socket_name = "com.brenvik.zezo.socket";

const passwd& nobody() {
    // The lookup is done once and the pointer kept. It refers to storage of the C library that
    // later getpwnam or getpwuid calls may reuse.
    static const passwd* user = ::getpwnam("nobody");
    if (!user) throw std::runtime_error("there is no user nobody");
    return *user;
}

// Sends "show" to the socket at `path` from a child running as `uid`, and reads the
// answer until the instance closes the connection: true when it answered "ok".
bool asked_to_show_as(uid_t uid, gid_t gid, const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The struct is zeroed and its last byte is left alone, so the path always ends in NUL.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return testing::run_in_child([&] {
               // Groups go first and the user last, because a process that has given up root may
               // no longer change its groups. When the user is already the right one, nothing is
               // changed.
               if (uid != ::geteuid() && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
                   return 2;
               const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
               if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return 3;
               if (::send(fd, "show\n", 5, MSG_NOSIGNAL) != 5) return 4;
               char answer[8];
               std::size_t got = 0;
               // A stream may deliver "ok" and its line feed in parts, so reading goes on until
               // the connection closes or the buffer is full. The buffer has room for more than
               // three bytes so that a longer answer is not taken for the right one.
               for (ssize_t part; got < sizeof answer && (part = ::recv(fd, answer + got, sizeof answer - got, 0)) > 0;)
                   got += static_cast<std::size_t>(part);
               // The exit codes 2 to 4 name the step that failed and 1 an unexpected answer. The
               // comparison with 0 turns all of them into false.
               return got == 3 && std::memcmp(answer, "ok\n", 3) == 0 ? 0 : 1;
           }) == 0;
}

TEST_F(SingleInstanceTest, OnlyTheSameUserMayAskForTheWindow) {
    if (::geteuid() != 0) GTEST_SKIP() << "asking as another user needs root";
    auto running = SingleInstance::claim();
    ASSERT_TRUE(running);
    std::atomic<int> shown = 0;
    running->serve([&](const std::string&) { ++shown; });
    // Let the other user as far as the socket, so that only the instance itself can refuse.
    const auto socket = runtime.path() / socket_name;
    ASSERT_EQ(::chmod(runtime.path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(socket.c_str(), 0666), 0);

    struct Case {
        const char* who;
        uid_t uid;
        gid_t gid;
        bool answered;
    };
    const Case cases[] = {
        {"another user", nobody().pw_uid, nobody().pw_gid, false},
        {"the same user", ::geteuid(), ::getegid(), true},
    };
    for (const auto& c : cases) {
        const int before = shown;
        EXPECT_EQ(asked_to_show_as(c.uid, c.gid, socket), c.answered) << c.who;
        // The instance has shown the window, or not, before it closes the connection.
        EXPECT_EQ(shown - before, c.answered ? 1 : 0) << c.who;
    }
}

TEST_F(SingleInstanceTest, OnlyTheSameUserMayHandACommandToTheInstance) {
    if (::geteuid() != 0) GTEST_SKIP() << "asking as another user needs root";
    auto running = SingleInstance::claim();
    ASSERT_TRUE(running);
    std::atomic<int> handled = 0;
    running->serve([](const std::string&) {},
                   [&](const std::string&, const std::function<bool(std::string_view)>& answer, std::stop_token) {
                       ++handled;
                       answer("done");
                   });
    const auto socket = runtime.path() / socket_name;
    ASSERT_EQ(::chmod(runtime.path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(socket.c_str(), 0666), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    const int answered = testing::run_in_child([&] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody().pw_gid) != 0 || ::setuid(nobody().pw_uid) != 0) return 2;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return 3;
        if (::send(fd, "command 2\n{}", 12, MSG_NOSIGNAL) != 12) return 4;
        char answer[8];
        return ::recv(fd, answer, sizeof answer, 0) > 0 ? 1 : 0;
    });
    EXPECT_EQ(answered, 0) << "the instance closes the connection without an answer";
    EXPECT_EQ(handled, 0);
}

// An upload queued behind others, and a pad that takes its time to confirm, keep the
// instance silent for a while: the command line waits two minutes for each next line.
TEST(SingleInstanceLimits, ACommandLineWaitsTwoMinutesForEachLineOfTheAnswer) { EXPECT_EQ(command_answer_limit, 120s); }

// Without $XDG_RUNTIME_DIR (under cron, from a service) the claim lives in the
// session's runtime folder when it is ours, else in /tmp/com.brenvik.zezo-<uid>,
// which anyone may have made first, and then in the user's cache folder. Each case
// runs in a child with a /run and a /tmp of its own; an instance claims, and a later
// start without the variable must find it.
TEST(SingleInstanceFallback, FindsTheInstanceInTheSessionsFolderOrAPrivateOne) {
    if (::geteuid() != 0) GTEST_SKIP() << "a private /run and /tmp need root";
    const fs::path session = "/run/user/" + std::to_string(::geteuid());
    const fs::path in_tmp = "/tmp/com.brenvik.zezo-" + std::to_string(::geteuid());
    const fs::path home = "/tmp/home";
    const fs::path in_cache = home / ".cache" / "com.brenvik.zezo" / "instance";
    const fs::path elsewhere = "/tmp/elsewhere";
    const auto private_folder = [](const fs::path& path, uid_t owner, mode_t mode) {
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        return ::mkdir(path.c_str(), 0700) == 0 && ::chown(path.c_str(), owner, 0) == 0 &&
               ::chmod(path.c_str(), mode) == 0;
    };
    struct Case {
        const char* what;
        std::function<bool()> arrange;
        std::optional<fs::path> instance_variable;  // $XDG_RUNTIME_DIR of the instance that runs
        fs::path used;
    };
    const Case cases[] = {
        {"none yet: made in /tmp for this user", [] { return true; }, std::nullopt, in_tmp},
        {"the session's folder", [&] { return private_folder(session, ::geteuid(), 0700); }, std::nullopt, session},
        {"the session's folder, the instance started in the session",
         [&] { return private_folder(session, ::geteuid(), 0700); }, session, session},
        {"the session's folder is another user's", [&] { return private_folder(session, nobody().pw_uid, 0700); },
         std::nullopt, in_tmp},
        {"the one in /tmp is open to everyone", [&] { return private_folder(in_tmp, ::geteuid(), 0777); }, std::nullopt,
         in_cache},
        {"the one in /tmp is another user's", [&] { return private_folder(in_tmp, nobody().pw_uid, 0700); },
         std::nullopt, in_cache},
        {"the one in /tmp is a link to a private folder",
         [&] {
             return private_folder(elsewhere, ::geteuid(), 0700) && ::symlink(elsewhere.c_str(), in_tmp.c_str()) == 0;
         },
         std::nullopt, in_cache},
    };
    nobody();  // looked up here, not in the child
    for (const auto& c : cases) {
        const int outcome = testing::run_in_child([&] {
            if (testing::enter_private_mount_namespace() || ::mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0 ||
                ::mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0)
                return 10;
            ::setenv("HOME", home.c_str(), 1);
            ::unsetenv("XDG_CACHE_HOME");
            if (::mkdir(home.c_str(), 0700) != 0 || !c.arrange()) return 11;
            if (c.instance_variable)
                ::setenv("XDG_RUNTIME_DIR", c.instance_variable->c_str(), 1);
            else
                ::unsetenv("XDG_RUNTIME_DIR");
            const auto claim = SingleInstance::claim();
            if (!claim) return 12;
            claim->serve([](const std::string&) {},
                         [](const std::string&, const std::function<bool(std::string_view)>& answer,
                            const std::stop_token&) { answer("here"); });
            ::unsetenv("XDG_RUNTIME_DIR");
            bool answered = false;
            const bool reached = SingleInstance::ask_running_instance(
                                     "{}", [&](std::string_view line) { answered = line == "here"; }) == AskEnd::closed;
            return (fs::exists(c.used / lock_name) ? 1 : 0) | (fs::exists(c.used / socket_name) ? 2 : 0) |
                   (reached && answered ? 4 : 0) | (SingleInstance::claim() == nullptr ? 8 : 0);
        });
        EXPECT_EQ(outcome, 15) << c.what << " (1: a lock in " << c.used << ", 2: a socket there, 4: a command "
                               << "reached the instance, 8: a later start found it)";
    }
}

// A logout removes the session's runtime folder, and the next login makes it again
// and mounts a new file system on it, while the background program runs on: it must
// make its lock and socket again there, or the next start becomes a second instance.
TEST_F(SingleInstanceTest, TheRunningInstanceIsFoundAgainWhenItsFolderIsMadeAgain) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    for (const bool mounted : {false, true}) {
        const auto folder = runtime.path() / (mounted ? "mounted" : "plain");
        const int outcome = testing::run_in_child([&] {
            if (testing::enter_private_mount_namespace() || ::mkdir(folder.c_str(), 0700) != 0) return 10;
            ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
            const auto running = SingleInstance::claim();
            if (!running) return 11;
            std::atomic<int> shown = 0;
            running->serve([&](const std::string&) { ++shown; });
            // Gone for a moment, as between a logout and a login (moved away first, so
            // that the instance cannot put its names back before the folder is gone).
            const auto away = runtime.path() / "away";
            std::error_code error;
            fs::rename(folder, away, error);
            fs::remove_all(away, error);
            if (error) return 12;
            std::this_thread::sleep_for(200ms);
            const auto names_back = [&] {
                for (int tries = 0;
                     tries < 500 && !(fs::exists(folder / lock_name) && fs::exists(folder / socket_name)); ++tries)
                    std::this_thread::sleep_for(20ms);
            };
            if (::mkdir(folder.c_str(), 0700) != 0) return 12;
            names_back();
            // Mounted once the instance has put its names into the bare folder, which hides them.
            if (mounted && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "mode=0700") != 0) return 13;
            names_back();
            const bool found = SingleInstance::claim() == nullptr;
            for (int tries = 0; tries < 500 && shown == 0; ++tries) std::this_thread::sleep_for(20ms);
            return (found ? 1 : 0) | (shown == 1 ? 2 : 0);
        });
        EXPECT_EQ(outcome, 3) << (mounted ? "with a file system mounted on it" : "made again")
                              << " (1: a later start found the instance, 2: it showed its window)";
    }
}

// A process of the same user that sends its request a byte at a time holds the
// channel for a few seconds at most, never for as long as it keeps sending.
TEST_F(SingleInstanceTest, ASlowRequestDoesNotHoldUpTheOthers) {
    auto running = SingleInstance::claim();
    ASSERT_TRUE(running);
    std::atomic<int> shown = 0;
    running->serve([&](const std::string&) { ++shown; },
                   [](const std::string&, const std::function<bool(std::string_view)>& answer, const std::stop_token&) {
                       answer("done");
                   });
    const auto socket = runtime.path() / socket_name;
    struct Case {
        const char* what;
        std::string at_once;
        std::string byte_by_byte;
    };
    const Case cases[] = {
        {"its first line", "", "command 40\n" + std::string(40, 'x')},
        {"a command's text", "command 40\n", std::string(40, 'x')},
    };
    for (const auto& c : cases) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        const int slow = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Connected first: the instance takes it before the requests below.
        ASSERT_EQ(::connect(slow, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::send(slow, c.at_once.data(), c.at_once.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(c.at_once.size()));
        std::mutex mutex;
        std::condition_variable stop_changed;
        bool stop = false;
        std::atomic<std::size_t> sent = 0;
        std::thread sender([&] {
            std::unique_lock lock(mutex);
            for (const char byte : c.byte_by_byte) {
                if (stop_changed.wait_for(lock, 900ms, [&] { return stop; })) return;
                if (::send(slow, &byte, 1, MSG_NOSIGNAL) != 1) return;
                ++sent;
            }
        });

        bool answered = false;
        EXPECT_EQ(SingleInstance::ask_running_instance("{}", [&](std::string_view line) { answered = line == "done"; }),
                  AskEnd::closed)
            << c.what;
        const int before = shown;
        EXPECT_EQ(SingleInstance::claim(), nullptr) << c.what;
        EXPECT_LT(sent, c.byte_by_byte.size()) << c.what << ": the others waited for the whole slow request";
        EXPECT_TRUE(answered) << c.what;
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        stop_changed.notify_all();
        sender.join();
        ::close(slow);
        for (int tries = 0; tries < 100 && shown == before; ++tries) std::this_thread::sleep_for(20ms);
        EXPECT_EQ(shown, before + 1) << c.what;
    }
}

TEST_F(SingleInstanceTest, TheNextProgramGetsTheEnvironmentThisOneWasStartedWith) {
    testing::TempFolder output;
    const auto record = output.path() / "seen";
    testing::ScopedVariable own{"ZEZO_TEST_OWN", std::nullopt};
    testing::ScopedVariable other{"ZEZO_TEST_OTHER", "other"};
    const int exit_code = testing::run_in_child([&] {
        set_own_environment_variable("ZEZO_TEST_OWN", "ours");
        const auto claim = SingleInstance::claim();
        if (!claim) return 10;
        claim->continue_as(
            "/bin/sh", {"-c", R"(printf '%s|%s' "${ZEZO_TEST_OWN-unset}" "$ZEZO_TEST_OTHER" > "$0")", record.string()});
        return 11;
    });
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(testing::read_file(record), "unset|other");
}

// What goes with the claim (the activity) is in memory, not in a file, and larger than
// a pipe would hold while nobody reads it yet.
TEST_F(SingleInstanceTest, TheNextProgramGetsWhatThisOneCarriedInAMemoryFile) {
    testing::TempFolder output;
    const auto record = output.path() / "carried";
    std::string carried(std::size_t{1} << 20, 'x');
    carried += "end";
    const int exit_code = testing::run_in_child([&] {
        const auto claim = SingleInstance::claim();
        if (!claim) return 10;
        claim->continue_as(
            "/bin/sh",
            {"-c",
             R"(readlink "/proc/self/fd/$BRENVIK_ZEZO_CARRIED" > "$0.name"; cat <&"$BRENVIK_ZEZO_CARRIED" > "$0")",
             record.string()},
            carried);
        return 11;
    });
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(testing::read_file(record), carried);
    EXPECT_TRUE(testing::read_file(record.string() + ".name").starts_with("/memfd:")) << "an anonymous memory file";
}
#endif

}  // namespace
}  // namespace zezo::platform
