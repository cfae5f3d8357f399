#pragma once
// The outcome of an operation that can fail with a reason: its value, or why not.
// Every fallible operation of the core and the platform seams returns one, so a
// caller cannot drop a failure unseen ([[nodiscard]] on the type); an optional means
// only "a value or none". Reading the value of a failure, or the reason of a
// success, is an internal fault.

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "fatal.h"

namespace zezo {

// Why an operation failed; a Result is made from it: `return Failure{"No pad"};`.
template <class E>
struct Failure {
    E reason;
};
template <class E>
Failure(E) -> Failure<E>;

template <class T, class E = std::string>
class [[nodiscard]] Result {
public:
    // Any value a T is made from; never a Result, whose copies stay copies.
    template <
        class U = T,
        std::enable_if_t<std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, Result>, int> = 0>
    Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
    template <class R, std::enable_if_t<std::is_constructible_v<E, R&&>, int> = 0>
    Result(Failure<R> failure) : state_(std::in_place_index<1>, std::move(failure.reason)) {}

    bool ok() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & { return checked_value(*this); }
    const T& value() const& { return checked_value(*this); }
    T&& value() && { return std::move(checked_value(*this)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const E& error() const& { return checked_error(*this); }
    E&& error() && { return std::move(checked_error(*this)); }

private:
    template <class Self>
    static auto& checked_value(Self& self) {
        if (!self.ok()) fatal("a failed result's value was read");
        return std::get<0>(self.state_);
    }
    template <class Self>
    static auto& checked_error(Self& self) {
        if (self.ok()) fatal("a successful result's failure was read");
        return std::get<1>(self.state_);
    }

    std::variant<T, E> state_;
};

// Success carries nothing: `return {};`.
template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    template <class R, std::enable_if_t<std::is_constructible_v<E, R&&>, int> = 0>
    Result(Failure<R> failure) : error_(std::move(failure.reason)) {}

    bool ok() const noexcept { return !error_; }
    explicit operator bool() const noexcept { return ok(); }

    const E& error() const& {
        if (ok()) fatal("a successful result's failure was read");
        return *error_;
    }
    E&& error() && {
        if (ok()) fatal("a successful result's failure was read");
        return std::move(*error_);
    }

private:
    std::optional<E> error_;
};

}  // namespace zezo
