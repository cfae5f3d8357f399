#pragma once
// Process start: a program with an argument vector, never through a shell.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "result.h"

namespace zezo::platform {

// Why the system would not start a program: sorted, and in its own words.
struct StartFailure {
    enum class Kind { not_found, not_allowed, not_a_program, other };
    Kind kind = Kind::other;
    std::string detail;
};

// The new process's id, known as soon as the program runs (the program itself is
// never waited for), or why it does not.
using Started = Result<std::int64_t, StartFailure>;

// Starts `program` with `arguments`, detached: it inherits the environment (as this
// process found it, see own_environment.h) and the working directory, runs in a
// session (on Windows a process group) of its own, and is neither waited for nor
// tracked. A bare name is looked up on PATH. Returns once the program runs, or with
// the reason it cannot. Safe to call from any thread.
Started start_detached(const std::string& program, const std::vector<std::string>& arguments);

#ifndef _WIN32
// As start_detached, in `working_directory` (as a desktop entry's Path asks); nothing
// starts when that folder cannot be entered.
Started start_detached_in(const std::filesystem::path& working_directory, const std::string& program,
                          const std::vector<std::string>& arguments);

// Waits, on threads of its own, for the children this process had as the program
// it was before an exec (the exec keeps the children but not the threads that
// waited for them), so that none is left a zombie. Call before this program starts
// children of its own, whose waiting is theirs (the web engine's among them).
void reap_inherited_children();
#endif

// The arguments after the program's name, in UTF-8. On Windows they are read from the
// wide command line: `argv` there is in the ANSI code page, which cannot hold every
// file name.
std::vector<std::string> program_arguments(int argc, char** argv);

// The absolute path of this process's executable; nothing when the system cannot say.
std::optional<std::filesystem::path> current_executable();

// The absolute path of a program installed beside this process's executable (on
// Windows with its .exe); nothing when the system cannot say where that is.
std::optional<std::filesystem::path> installed_beside(const std::string& name);

// installed_beside as a text to start (the bare name when the system cannot say).
std::string sibling_program(const std::string& name);

}  // namespace zezo::platform
