#pragma once
// Process start: a program with an argument vector, never through a shell.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zezo::platform {

// Starts `program` with `arguments`, detached: it inherits the environment (as this
// process found it, see own_environment.h) and the working directory, runs in a
// session (on Windows a process group) of its own, and is neither waited for nor
// tracked. A bare name is looked up on PATH. Returns at once; a program that cannot
// be started is silently not started. Safe to call from any thread.
void start_detached(const std::string& program, const std::vector<std::string>& arguments);

// The absolute path of this process's executable; nothing when the system cannot say.
std::optional<std::filesystem::path> current_executable();

// The absolute path of a program installed beside this process's executable (the
// bare name when the system cannot say where that is).
std::string sibling_program(const std::string& name);

}  // namespace zezo::platform
