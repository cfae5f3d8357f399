#pragma once
// Work that may never end (a folder on a server that stopped answering, a file that
// is a FIFO) waited for at most a time limit, so that its caller can answer anyway.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace zezo {

// Runs `job` on a thread of its own and waits at most `limit` for its result:
// nothing when the limit came first. The job then runs on to its end unwaited and
// its result is dropped, so it must own everything it uses.
template <class Value>
std::optional<Value> run_within(std::chrono::milliseconds limit, std::function<Value()> job) {
    struct Outcome {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<Value> result;
    };
    auto outcome = std::make_shared<Outcome>();
    std::thread([outcome, job = std::move(job)] {
        auto result = job();
        std::lock_guard lock(outcome->mutex);
        outcome->result = std::move(result);
        outcome->ready.notify_all();
    }).detach();
    std::unique_lock lock(outcome->mutex);
    if (!outcome->ready.wait_for(lock, limit, [&] { return outcome->result.has_value(); })) return std::nullopt;
    return std::move(outcome->result);
}

// A limit as the user reads it: "10 s".
inline std::string whole_seconds(std::chrono::milliseconds limit) {
    return std::to_string(std::chrono::ceil<std::chrono::seconds>(limit).count()) + " s";
}

}  // namespace zezo
