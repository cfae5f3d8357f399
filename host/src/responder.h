#pragma once
// Completes one command call, exactly once: resolved with a JSON value or
// rejected with a text. Later attempts are ignored. Safe to use from any thread;
// the completion function decides on which thread the page hears of it.

#include <atomic>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace zezo {

class Responder {
public:
    // resolved: payload is compact JSON text; rejected: payload is the error text.
    using Completion = std::function<void(bool resolved, std::string payload)>;

    explicit Responder(Completion completion) : completion_(std::move(completion)) {}

    // Objects keep their keys in insertion order; invalid UTF-8 becomes U+FFFD.
    bool resolve(const nlohmann::ordered_json& value);
    bool reject(std::string error);
    bool completed() const { return completed_.load(); }

private:
    bool complete(bool resolved, std::string payload);

    std::atomic<bool> completed_{false};
    Completion completion_;
};

}  // namespace zezo
