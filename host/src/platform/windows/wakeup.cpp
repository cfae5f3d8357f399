#include "platform/wakeup.h"

#include <windows.h>

#include "fatal.h"

namespace zezo::platform {

// Auto-reset: the wait that a signal ends takes it back by itself.
Wakeup::Wakeup() : handle_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    if (!handle_) fatal("error: no wake-up event");
}

Wakeup::~Wakeup() { CloseHandle(handle_); }

void Wakeup::signal() { SetEvent(handle_); }

bool Wakeup::consume() { return WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0; }

}  // namespace zezo::platform
