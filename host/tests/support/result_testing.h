#pragma once
// Results in assertions: the failure's reason, or nothing for a success, so that a
// test compares it with the reason it expects and prints it when it differs.

#include <optional>

#include "result.h"

namespace zezo::testing {

template <class T, class E>
std::optional<E> failure_of(const Result<T, E>& result) {
    if (result) return std::nullopt;
    return result.error();
}

}  // namespace zezo::testing
