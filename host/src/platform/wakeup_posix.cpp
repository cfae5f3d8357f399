#include "platform/wakeup.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "fatal.h"

namespace zezo::platform {

Wakeup::Wakeup() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) fatal("error: no wake-up descriptor");
}

Wakeup::~Wakeup() { ::close(fd_); }

void Wakeup::signal() {
    const std::uint64_t one = 1;
    // Fails only when the counter is near overflow, which still leaves it signalled.
    [[maybe_unused]] const auto written = ::write(fd_, &one, sizeof one);
}

bool Wakeup::consume() {
    std::uint64_t count = 0;
    return ::read(fd_, &count, sizeof count) == sizeof count;
}

}  // namespace zezo::platform
