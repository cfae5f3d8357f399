// Two starts in one test process stand for two copies of the program: the claim is
// made per open lock (or per mutex handle), not per process.

#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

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

}  // namespace
}  // namespace zezo::platform
