#pragma once
// Process set-up for code that talks to simulated pads: the modem shim preloaded and
// a private mount namespace, so the fake /sys and /dev entries stay in this process.

#include <optional>
#include <string>

namespace zezo::testing {

// Where the build put the test-only modem shim (a shared library for LD_PRELOAD).
const char* pty_modem_shim_path();

// Adds the modem shim to LD_PRELOAD in this process's environment, so that programs
// started from here load it. True when it was missing.
bool add_modem_shim_to_environment();

// Re-executes this program with the modem shim preloaded, unless it already is.
// Returns only when nothing had to be done, or with the failure's text.
std::optional<std::string> reexec_with_modem_shim(char** argv);

// Moves the process into a mount namespace of its own whose mounts do not propagate
// back. Needs root; must run before the process starts a thread.
std::optional<std::string> enter_private_mount_namespace();
// Whether enter_private_mount_namespace has succeeded in this process.
bool in_private_mount_namespace();

}  // namespace zezo::testing
