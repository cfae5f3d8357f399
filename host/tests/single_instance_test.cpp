// Two starts in one test process stand for two copies of the program: the claim is
// made per open lock (or per mutex handle), not per process.

#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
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
        // The callback runs on the serving thread and uses the fixture's members, so the instance
        // must end before the fixture does. The tests keep it in a local of the test body, which
        // is destroyed first.
        instance.serve([this] {
            std::lock_guard lock(mutex_);
            ++shown_;
            shown_changed_.notify_all();
        });
    }
    bool shown_becomes(int count, std::chrono::milliseconds limit = 2s) {
        std::unique_lock lock(mutex_);
        // The predicate is tested before waiting, so a count reached earlier returns at once. It
        // asks for equality: one show too many fails as well as one too few.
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

TEST_F(SingleInstanceTest, AStartAtLoginFindsTheRunningCopyAndShowsNothing) {
    auto running = SingleInstance::claim();
    ASSERT_TRUE(running);
    count_shows(*running);
    // Both starts get null because a copy runs, but only the second may reach the callback, so two
    // refused starts must give a count of one.
    EXPECT_EQ(SingleInstance::claim(StartRequest::keep_running), nullptr);
    EXPECT_EQ(SingleInstance::claim(StartRequest::show_window), nullptr);
    EXPECT_TRUE(shown_becomes(1));
    // Leaves time for a late, unwanted second show to be counted.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(shown(), 1) << "only the start by the user shows the window";
}

#ifndef _WIN32
TEST_F(SingleInstanceTest, AStartWhileTheCopyClosesIsServedByWhoeverHoldsTheClaimNext) {
    auto running = SingleInstance::claim();
    ASSERT_TRUE(running);
    count_shows(*running);
    // The claim is still held after this, but nobody answers. A start arriving now can neither
    // take over nor be told that its request was served, so it has to wait.
    running->stop_serving();

    // The same process as its next program.
    auto waiting = std::async(std::launch::async, [] { return SingleInstance::claim(); });
    EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout) << "answered while closing";
    // Serving resumes on the same instance and picks up the start that is already waiting, which
    // then ends with null.
    count_shows(*running);
    EXPECT_EQ(waiting.get(), nullptr);
    EXPECT_TRUE(shown_becomes(1));

    // The copy ends instead: the start becomes the running copy.
    running->stop_serving();
    waiting = std::async(std::launch::async, [] { return SingleInstance::claim(); });
    EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
    // Destroying the instance gives up the claim, and the blocked start obtains it.
    running.reset();
    EXPECT_NE(waiting.get(), nullptr);
    // Still one: the second start became the running copy instead of asking for a window.
    EXPECT_EQ(shown(), 1);
}

TEST_F(SingleInstanceTest, TheRunningCopyIsFoundAgainAfterItsNamesWereRemoved) {
    auto running = SingleInstance::claim();
    ASSERT_TRUE(running);
    count_shows(*running);
    const auto lock = runtime.path() / "com.brenvik.zezo.lock";
    const auto socket = runtime.path() / "com.brenvik.zezo.socket";

    int shows = 0;
    // The rounds run against the same copy, so each one also depends on the names having been
    // restored in the round before.
    for (const std::vector<std::filesystem::path>& removed :
         {std::vector{socket}, std::vector{lock, socket}, std::vector{lock}}) {
        // Removing a locked file's name leaves the lock on the old file. A start would then create
        // a new file and lock it without conflict, so the copy has to put its names back.
        for (const auto& path : removed) std::filesystem::remove(path);
        // A later start, once the copy had a moment to notice.
        for (int tries = 0; tries < 100 && !(std::filesystem::exists(lock) && std::filesystem::exists(socket)); ++tries)
            std::this_thread::sleep_for(20ms);
        // Null shows that the restored lock is really held and not just a file of the right name.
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

    // Made while descriptors can still be had. Connecting and sending need no further one, whereas
    // the serving thread, in this same process, needs one for each connection it accepts.
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    // Without a limit, a copy that had stopped serving would block the test in recv instead of
    // failing it.
    const timeval answer_limit{5, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &answer_limit, sizeof answer_limit);
    rlimit limits{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limits), 0);
    // Every descriptor below the lowest free one is taken: no new one can be made.
    const int lowest_free = ::dup(0);
    ::close(lowest_free);
    rlimit exhausted = limits;
    // The soft limit is one more than the highest number allowed. If the lowest free descriptor is
    // 9, a limit of 9 leaves 0 to 8, which are all taken. The hard limit is unchanged, so the old
    // value can be set again.
    exhausted.rlim_cur = static_cast<rlim_t>(lowest_free);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &exhausted), 0);

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto path = (runtime.path() / "com.brenvik.zezo.socket").string();
    std::memcpy(address.sun_path, path.c_str(), path.size());
    // This succeeds before the copy accepts: the kernel queues the connection and buffers the
    // bytes sent on it.
    ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::send(client, "show\n", 5, MSG_NOSIGNAL), 5);
    std::this_thread::sleep_for(300ms);  // the copy fails to accept, again and again
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limits), 0);

    char answer[8];
    // Three bytes are the length of "ok" with its line feed. The answer goes to the connection
    // that waited through the shortage.
    EXPECT_EQ(::recv(client, answer, sizeof answer, 0), 3);
    ::close(client);
    EXPECT_TRUE(shown_becomes(2));
    // A new start after the shortage shows that the serving thread is still in its loop, not just
    // that it finished the queued connection.
    EXPECT_EQ(SingleInstance::claim(), nullptr);
    EXPECT_TRUE(shown_becomes(3));
}
#endif

TEST_F(SingleInstanceTest, ALaterStartAsksTheRunningCopyToShowItsWindowAndEnds) {
    auto running = SingleInstance::claim();
    ASSERT_TRUE(running);
    std::mutex mutex;
    std::condition_variable shown_changed;
    int shown = 0;
    running->serve([&] {
        std::lock_guard lock(mutex);
        ++shown;
        shown_changed.notify_all();
    });

    EXPECT_EQ(SingleInstance::claim(), nullptr);
    // Taken only after the claim has returned, as the callback needs the same mutex. The wait
    // releases it while the callback has yet to run.
    std::unique_lock lock(mutex);
    EXPECT_TRUE(shown_changed.wait_for(lock, 2s, [&] { return shown == 1; })) << shown;
}

TEST_F(SingleInstanceTest, ACommandLineGetsTheRunningCopysAnswerLineByLine) {
    // Returns whether a copy was reached, together with the answer's lines in order of arrival, so
    // both can be compared at once.
    const auto ask = [](std::string_view request) {
        std::vector<std::string> lines;
        const bool reached =
            SingleInstance::ask_running_copy(request, [&](std::string_view line) { lines.emplace_back(line); });
        return std::pair{reached, lines};
    };
    EXPECT_EQ(ask("{}"), (std::pair{false, std::vector<std::string>{}})) << "no copy runs";

    auto running = SingleInstance::claim();
    ASSERT_TRUE(running);
    // The first callback, for showing the window, does nothing here. The second handles commands
    // and calls `answer` once for each line, without a line feed.
    running->serve([] {},
                   [](const std::string& request, const std::function<bool(std::string_view)>& answer) {
                       answer("size " + std::to_string(request.size()));
                       answer(request.substr(0, 11));
                   });
    // Far more than the channel's buffers hold, with line feeds inside.
    const std::string request = "{\"payload\":\n" + std::string(200'000, 'x') + "}";
    EXPECT_EQ(ask(request), (std::pair{true, std::vector<std::string>{"size 200013", "{\"payload\":"}}));
    // Starts are still answered after it.
    EXPECT_EQ(SingleInstance::claim(), nullptr);
}

TEST_F(SingleInstanceTest, TheClaimEndsWithTheCopyThatHeldIt) {
    auto first = SingleInstance::claim();
    ASSERT_TRUE(first);
    // The process lives on, so the claim must be given up by the instance's destructor and not by
    // the end of the process.
    first.reset();
    EXPECT_TRUE(SingleInstance::claim());
}

#ifdef _WIN32
// A holder of the name that never answers (hung, or not ours) must not hold up a start.
TEST_F(SingleInstanceTest, AStartDoesNotWaitForeverForAnAnswer) {
    // Holds the name as a running copy would, so the start below finds it taken and turns to the
    // pipe.
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Local\\com.brenvik.zezo");
    ASSERT_TRUE(mutex);
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    const std::wstring name = L"\\\\.\\pipe\\com.brenvik.zezo." + std::to_wstring(session);
    // A client can open this pipe and write to it, but nothing here reads or replies.
    const HANDLE silent = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1,
                                           64, 64, 0, nullptr);
    ASSERT_NE(silent, INVALID_HANDLE_VALUE);

    auto start = std::async(std::launch::async, [] { return SingleInstance::claim(); });
    ASSERT_EQ(start.wait_for(10s), std::future_status::ready);
    // The start gives up with null: the name is taken, so it may not become a second running copy.
    EXPECT_EQ(start.get(), nullptr);
    CloseHandle(silent);
    CloseHandle(mutex);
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
// answer until the copy closes the connection: true when it answered "ok".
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
    // Atomic because the serving thread increments it while the test thread reads it.
    std::atomic<int> shown = 0;
    running->serve([&] { ++shown; });
    // Let the other user as far as the socket, so that only the copy itself can refuse.
    const auto socket = runtime.path() / socket_name;
    // 0711 lets others pass through the folder without listing it. Connecting to a Unix socket
    // needs write permission on it, hence 0666 below.
    ASSERT_EQ(::chmod(runtime.path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(socket.c_str(), 0666), 0);

    struct Case {
        const char* who;
        uid_t uid;
        gid_t gid;
        bool answered;
    };
    // The second case guards the first: a failed connect also counts as unanswered, and only a
    // success over the same path shows that the refusal comes from the copy.
    const Case cases[] = {
        {"another user", nobody().pw_uid, nobody().pw_gid, false},
        {"the same user", ::geteuid(), ::getegid(), true},
    };
    for (const auto& c : cases) {
        // Each case counts from here, so an earlier show does not affect it.
        const int before = shown;
        EXPECT_EQ(asked_to_show_as(c.uid, c.gid, socket), c.answered) << c.who;
        // The copy has shown the window, or not, before it closes the connection.
        EXPECT_EQ(shown - before, c.answered ? 1 : 0) << c.who;
    }
}

TEST_F(SingleInstanceTest, OnlyTheSameUserMayHandACommandToTheCopy) {
    if (::geteuid() != 0) GTEST_SKIP() << "asking as another user needs root";
    auto running = SingleInstance::claim();
    ASSERT_TRUE(running);
    std::atomic<int> handled = 0;
    running->serve([] {},
                   [&](const std::string&, const std::function<bool(std::string_view)>& answer) {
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
        // Twelve bytes: ten for the first line with its line feed and two for the body, which is
        // the number that line gives.
        if (::send(fd, "command 2\n{}", 12, MSG_NOSIGNAL) != 12) return 4;
        char answer[8];
        // A closed connection gives 0 and any answer gives 1. Failed steps give 2 to 4, so the 0
        // expected below cannot come from a broken setup.
        return ::recv(fd, answer, sizeof answer, 0) > 0 ? 1 : 0;
    });
    EXPECT_EQ(answered, 0) << "the copy closes the connection without an answer";
    EXPECT_EQ(handled, 0);
}

// Without $XDG_RUNTIME_DIR the claim lives in /tmp/com.brenvik.zezo-<uid>, which anyone
// may have made first. Each case runs in a child with a /tmp of its own.
TEST(SingleInstanceFallback, UsesAFolderInTmpOnlyWhenItIsThisUsersAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "a private /tmp needs root";
    const fs::path folder = "/tmp/com.brenvik.zezo-" + std::to_string(::geteuid());
    const fs::path elsewhere = "/tmp/elsewhere";
    // `arrange` prepares the folder in the child, before the claim, and returns false when it
    // could not. `used` tells whether the claim should put its files there.
    struct Case {
        const char* what;
        std::function<bool()> arrange;
        bool used;
    };
    // In the second case chmod follows mkdir because the umask would take bits away from the mode
    // given to mkdir.
    const Case cases[] = {
        {"none yet: made for this user", [] { return true; }, true},
        {"open to everyone", [&] { return ::mkdir(folder.c_str(), 0700) == 0 && ::chmod(folder.c_str(), 0777) == 0; },
         false},
        {"another user's",
         [&] { return ::mkdir(folder.c_str(), 0700) == 0 && ::chown(folder.c_str(), nobody().pw_uid, 0) == 0; }, false},
        {"a link to a private folder",
         [&] { return ::mkdir(elsewhere.c_str(), 0700) == 0 && ::symlink(elsewhere.c_str(), folder.c_str()) == 0; },
         false},
    };
    nobody();  // looked up here, not in the child
    for (const auto& c : cases) {
        const int outcome = testing::run_in_child([&] {
            // The mount is seen only in the child's namespace and goes away with it, so each case
            // starts with an empty /tmp and the machine's own is untouched.
            if (testing::enter_private_mount_namespace() || ::mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0)
                return 10;
            ::unsetenv("XDG_RUNTIME_DIR");
            if (!c.arrange()) return 11;
            const auto claim = SingleInstance::claim();
            // A claim is expected in every case: an unsuitable folder is passed over, but the
            // program still starts.
            if (!claim) return 12;
            // Lock and socket add up to 3, and codes from 10 mark a failed setup or claim. The
            // check follows links, so files put into the linked private folder would be noticed
            // too. `claim` is still alive here, so its names are still in place.
            return (fs::exists(folder / lock_name) ? 1 : 0) | (fs::exists(folder / socket_name) ? 2 : 0);
        });
        EXPECT_EQ(outcome, c.used ? 3 : 0) << c.what << " (1: a lock there, 2: a socket there)";
    }
}

TEST_F(SingleInstanceTest, TheNextProgramGetsTheEnvironmentThisOneWasStartedWith) {
    testing::TempFolder output;
    const auto record = output.path() / "seen";
    testing::ScopedVariable own{"ZEZO_TEST_OWN", std::nullopt};
    testing::ScopedVariable other{"ZEZO_TEST_OTHER", "other"};
    const int exit_code = testing::run_in_child([&] {
        // Set in the child alone, after the start, so it belongs to what the next program must not
        // see.
        set_own_environment_variable("ZEZO_TEST_OWN", "ours");
        const auto claim = SingleInstance::claim();
        if (!claim) return 10;
        // The argument after the script becomes the shell's $0, here the file to write. The form
        // with "-unset" prints that word only if the variable does not exist: one passed on as
        // empty would print nothing.
        claim->continue_as(
            "/bin/sh", {"-c", R"(printf '%s|%s' "${ZEZO_TEST_OWN-unset}" "$ZEZO_TEST_OTHER" > "$0")", record.string()});
        // Reached only if the program was not replaced. The 0 expected below is the shell's own
        // exit code.
        return 11;
    });
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(testing::read_file(record), "unset|other");
}
#endif

}  // namespace
}  // namespace zezo::platform
