/*
 * Checks that posted tasks all run on other threads than the poster's, and that one waiting task
 * leaves room for another.
 */
#include "shell/task_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace zezo::shell {
namespace {

TEST(TaskRunner, RunsEveryTaskAwayFromThePostingThread) {
    // Atomic because tasks may run at the same time on different threads.
    std::atomic<int> ran{0};
    std::atomic<bool> on_poster{false};
    const auto poster = std::this_thread::get_id();
    {
        TaskRunner runner(2);
        for (int i = 0; i < 50; ++i)
            runner.post([&] {
                if (std::this_thread::get_id() == poster) on_poster = true;
                ++ran;
            });
    }  // the destructor lets queued tasks finish
    EXPECT_EQ(ran.load(), 50);
    EXPECT_FALSE(on_poster.load());
}

TEST(TaskRunner, ABlockedTaskDoesNotHoldUpTheOthers) {
    TaskRunner runner(2);
    std::promise<void> release;
    auto released = release.get_future().share();
    runner.post([released] { released.wait(); });
    std::promise<void> second;
    runner.post([&] { second.set_value(); });
    // The first task is still waiting here, as release is set only afterwards; a runner working
    // one task at a time would time out.
    EXPECT_EQ(second.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    release.set_value();
}

}  // namespace
}  // namespace zezo::shell
