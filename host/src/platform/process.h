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

#ifndef _WIN32
// As start_detached, in `working_directory` (as a desktop entry's Path asks); nothing
// starts when that folder cannot be entered.
void start_detached_in(const std::filesystem::path& working_directory, const std::string& program,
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
