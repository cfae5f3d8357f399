// Two starts in one test process stand for two copies of the program: the claim is
// made per open lock (or per mutex handle), not per process.

#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#endif

#include "scoped_environment.h"

namespace zezo::platform {
namespace {

using namespace std::chrono_literals;

// Where the claim lives: on Linux the user's runtime folder, made private to the test.
class SingleInstanceTest : public ::testing::Test {
protected:
    testing::TempFolder runtime;
#ifndef _WIN32
    testing::ScopedVariable runtime_variable{"XDG_RUNTIME_DIR", runtime.path().string()};
#endif

    // Serves `instance`, counting the windows it was asked to show.
    void count_shows(SingleInstance& instance) {
        instance.serve([this] {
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
    int shown_ = 0;
};

TEST_F(SingleInstanceTest, AStartAtLoginFindsTheRunningCopyAndShowsNothing) {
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
TEST_F(SingleInstanceTest, AStartWhileTheCopyClosesIsServedByWhoeverHoldsTheClaimNext) {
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

    // The copy ends instead: the start becomes the running copy.
    running->stop_serving();
    waiting = std::async(std::launch::async, [] { return SingleInstance::claim(); });
    EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
    running.reset();
    EXPECT_NE(waiting.get(), nullptr);
    EXPECT_EQ(shown(), 1);
}

TEST_F(SingleInstanceTest, TheRunningCopyIsFoundAgainAfterItsNamesWereRemoved) {
    auto running = SingleInstance::claim();
    ASSERT_TRUE(running);
    count_shows(*running);
    const auto lock = runtime.path() / "com.brenvik.zezo.lock";
    const auto socket = runtime.path() / "com.brenvik.zezo.socket";

    int shows = 0;
    for (const std::vector<std::filesystem::path>& removed :
         {std::vector{socket}, std::vector{lock, socket}, std::vector{lock}}) {
        for (const auto& path : removed) std::filesystem::remove(path);
        // A later start, once the copy had a moment to notice.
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
    std::this_thread::sleep_for(300ms);  // the copy fails to accept, again and again
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limits), 0);

    char answer[8];
    EXPECT_EQ(::recv(client, answer, sizeof answer, 0), 3);
    ::close(client);
    EXPECT_TRUE(shown_becomes(2));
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
    std::unique_lock lock(mutex);
    EXPECT_TRUE(shown_changed.wait_for(lock, 2s, [&] { return shown == 1; })) << shown;
}

TEST_F(SingleInstanceTest, TheClaimEndsWithTheCopyThatHeldIt) {
    auto first = SingleInstance::claim();
    ASSERT_TRUE(first);
    first.reset();
    EXPECT_TRUE(SingleInstance::claim());
}

}  // namespace
}  // namespace zezo::platform
