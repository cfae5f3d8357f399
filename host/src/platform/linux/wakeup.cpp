#include "platform/wakeup.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "fatal.h"

namespace zezo::platform {

Wakeup::Wakeup() : handle_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (handle_ < 0) fatal("error: no wake-up descriptor");
}

Wakeup::~Wakeup() { ::close(handle_); }

void Wakeup::signal() {
    const std::uint64_t one = 1;
    // Fails only when the counter is near overflow, which still leaves it signalled.
    [[maybe_unused]] const auto written = ::write(handle_, &one, sizeof one);
}

bool Wakeup::consume() {
    std::uint64_t count = 0;
    return ::read(handle_, &count, sizeof count) == sizeof count;
}

}  // namespace zezo::platform
