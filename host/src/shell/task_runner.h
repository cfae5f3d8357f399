#pragma once
// Runs tasks on worker threads, never on the event-loop thread. Tasks wait in
// order for a free worker.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zezo::shell {

class TaskRunner {
public:
    explicit TaskRunner(unsigned workers);
    // Lets queued tasks finish, then joins the workers.
    ~TaskRunner();

    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;

    void post(std::function<void()> task);

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace zezo::shell
