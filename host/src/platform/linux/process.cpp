#include "platform/process.h"

#include "platform/own_environment.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <string_view>
#include <system_error>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zezo::platform {

namespace {

// The program is spawned straight into a session of its own (no fork of the large
// host, nothing of ours run between fork and exec). A thread of its own waits for it,
// so it leaves no zombie; nothing else tracks it. A helper that forked the program
// away from us (setsid --fork) would cost a second exec on every launch, most of the
// time between the pad's line and the program running.
class SpawnSettings {
public:
    explicit SpawnSettings(const std::filesystem::path& working_directory) {
        ::posix_spawnattr_init(&attributes_);
        // Every signal back to its default (GUI toolkits ignore SIGPIPE) and none
        // blocked (other threads of ours may block some).
        sigset_t all_signals;
        sigset_t no_signals;
        sigfillset(&all_signals);
        sigemptyset(&no_signals);
        ::posix_spawnattr_setsigdefault(&attributes_, &all_signals);
        ::posix_spawnattr_setsigmask(&attributes_, &no_signals);
        ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
        // Descriptors without close-on-exec (a serial port and its lock, the
        // toolkit's pipes) must not stay open in the program.
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
        if (!working_directory.empty()) ::posix_spawn_file_actions_addchdir_np(&actions_, working_directory.c_str());
    }
    ~SpawnSettings() {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    const posix_spawnattr_t* attributes() const { return &attributes_; }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }

private:
    posix_spawnattr_t attributes_;
    posix_spawn_file_actions_t actions_;
};

// A thread of its own waits for the child, so it leaves no zombie.
void reap(pid_t child) {
    try {
        std::thread([child] {
            while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the program still runs; it stays a zombie once it ends.
    }
}

StartFailure::Kind failure_kind(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return StartFailure::Kind::not_found;
    case EACCES:
    case EPERM: return StartFailure::Kind::not_allowed;
    case ENOEXEC:
    case EISDIR:
    case ELIBBAD:
    case ETXTBSY: return StartFailure::Kind::not_a_program;
    default: return StartFailure::Kind::other;
    }
}

Started start(const std::filesystem::path& working_directory, const std::string& program,
              const std::vector<std::string>& arguments) {
    if (program.empty())
        return Failure{StartFailure{StartFailure::Kind::not_found, std::generic_category().message(ENOENT)}};

    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> environment = environment_for_programs();
    const std::vector<char*> envp = null_terminated(environment);

    const SpawnSettings settings(working_directory);
    pid_t child = 0;
    // Like execvp: a name without a slash is looked up on PATH. glibc's posix_spawn
    // returns only once the child has called exec, with exec's own error when that
    // failed (the child shares our memory until then), so a program that cannot run
    // is told apart from one that runs without waiting for either.
    const int error =
        ::posix_spawnp(&child, program.c_str(), settings.actions(), settings.attributes(), argv.data(), envp.data());
    if (error != 0) return Failure{StartFailure{failure_kind(error), std::generic_category().message(error)}};
    reap(child);
    return std::int64_t{child};
}

}  // namespace

Started start_detached(const std::string& program, const std::vector<std::string>& arguments) {
    return start({}, program, arguments);
}

Started start_detached_in(const std::filesystem::path& working_directory, const std::string& program,
                          const std::vector<std::string>& arguments) {
    return start(working_directory, program, arguments);
}

void reap_inherited_children() {
    // After an exec the process has one thread, and every child is that thread's.
    std::ifstream listing("/proc/self/task/" + std::to_string(::getpid()) + "/children");
    for (pid_t child = 0; listing >> child;) reap(child);
}

std::vector<std::string> program_arguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

std::optional<std::filesystem::path> current_executable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !path.is_absolute()) return std::nullopt;
    // Replaced under our feet (an update installed while we run): the kernel marks the
    // old file; the new one sits at the same path.
    constexpr std::string_view deleted_mark = " (deleted)";
    if (const std::string& text = path.native(); text.ends_with(deleted_mark) && !std::filesystem::exists(path, error))
        path = text.substr(0, text.size() - deleted_mark.size());
    return path;
}

std::optional<std::filesystem::path> installed_beside(const std::string& name) {
    const auto executable = current_executable();
    if (!executable) return std::nullopt;
    return executable->parent_path() / name;
}

std::string sibling_program(const std::string& name) {
    const auto path = installed_beside(name);
    return path ? path->native() : name;
}

}  // namespace zezo::platform
