/*
 * A fixed set of threads runs work(), taking tasks from one queue that post() fills; mutex_ guards
 * the queue and the stop flag.
 */
#include "shell/task_runner.h"

namespace zezo::shell {

TaskRunner::TaskRunner(unsigned workers) {
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

TaskRunner::~TaskRunner() {
    {
        // Set under the lock, so a worker between its check and its sleep cannot miss the wake-up.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_) worker.join();
}

void TaskRunner::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void TaskRunner::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Awake with an empty queue means stopping; until then queued tasks still run.
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs unlocked, so other workers can proceed and the task itself may post.
        task();
    }
}

}  // namespace zezo::shell
