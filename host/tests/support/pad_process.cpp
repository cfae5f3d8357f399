/*
 * Prepares a process for simulated pads, in two independent steps: restart with the shim in
 * LD_PRELOAD, which the dynamic loader reads at program start, and a move to private mounts. A
 * re-exec begins with namespace_entered false again, so it has to come before
 * enter_private_mount_namespace().
 */
#include "pad_process.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace zezo::testing {

namespace {

std::string failure(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

bool namespace_entered = false;

bool shim_preloaded() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload && std::string_view(preload).find(pty_modem_shim_path()) != std::string_view::npos;
}

}  // namespace

const char* pty_modem_shim_path() { return ZEZO_PTY_MODEM_SHIM; }

bool add_modem_shim_to_environment() {
    if (shim_preloaded()) return false;
    std::string preload = pty_modem_shim_path();
    // The shim goes first, so its ioctl is found ahead of one in another preloaded library: "a.so"
    // becomes "<shim>:a.so".
    if (const char* existing = std::getenv("LD_PRELOAD"); existing && *existing) preload += std::string(":") + existing;
    ::setenv("LD_PRELOAD", preload.c_str(), 1);
    return true;
}

std::optional<std::string> reexec_with_modem_shim(char** argv) {
    if (!add_modem_shim_to_environment()) return std::nullopt;
    ::execv("/proc/self/exe", argv);
    return failure("re-executing with the modem shim");
}

std::optional<std::string> enter_private_mount_namespace() {
    if (::unshare(CLONE_NEWNS) != 0) return failure("unshare(CLONE_NEWNS) (integration tests run as root)");
    // A new namespace inherits shared propagation from its parent; without this step later mounts
    // would still reach the machine.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return failure("making / private");
    namespace_entered = true;
    return std::nullopt;
}

bool in_private_mount_namespace() { return namespace_entered; }

}  // namespace zezo::testing
