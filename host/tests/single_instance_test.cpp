// Two starts in one test process stand for two copies of the program: the claim is
// made per open lock (or per mutex handle), not per process.

#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>

#ifdef _WIN32
#include <windows.h>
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
};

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
#endif

}  // namespace
}  // namespace zezo::platform
