#include "fatal.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace zezo {

namespace {

std::function<void(std::string_view)>& way_on() {
    static std::function<void(std::string_view)> stored;
    return stored;
}

// `label` comes before the message on standard error only.
void say_and_take_the_way_on(std::string_view label, std::string_view message) {
    std::fprintf(stderr, "%.*s%.*s\n", static_cast<int>(label.size()), label.data(), static_cast<int>(message.size()),
                 message.data());
    // Taken out first, so that a failure on the way on ends here.
    if (auto next = std::exchange(way_on(), nullptr)) next(message);
}

}  // namespace

void fatal(std::string_view message) {
    say_and_take_the_way_on("", message);
    std::abort();
}

void fail_start(std::string_view message) {
    say_and_take_the_way_on("error: ", message);
    std::_Exit(EXIT_FAILURE);
}

void set_fatal_way_on(std::function<void(std::string_view message)> next) { way_on() = std::move(next); }

}  // namespace zezo
