/*
 * Runs a function in a forked child and reads /proc to find children that ended unreaped. Both
 * runners collect the child they forked before they return a value, so neither adds a zombie to
 * what the scan reports. The timed runner and the zombie wait poll every 10 ms against a
 * steady-clock deadline.
 */
#include "child_processes.h"

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace zezo::testing {

int run_in_child(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("cannot fork");
    // Only the low eight bits of the result reach the parent: 256 arrives as 0 and -1 as 255, so
    // -1 from the parent's side still means a signal.
    if (child == 0) ::_exit(body());
    int status = 0;
    // A signal handled by the parent can interrupt the wait while the child still runs, so EINTR
    // waits again.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("cannot wait for the child");
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<int> run_in_child_within(const std::function<int()>& body, std::chrono::milliseconds patience) {
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("cannot fork");
    if (child == 0) ::_exit(body());
    const auto deadline = std::chrono::steady_clock::now() + patience;
    int status = 0;
    for (;;) {
        // WNOHANG gives 0 while the child runs, which falls through to the deadline check. That
        // check comes after the poll, so even zero patience looks once.
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (ended < 0 && errno != EINTR) throw std::runtime_error("cannot wait for the child");
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGKILL);
    // The kill leaves a zombie until it is waited for. A child that ended just before the kill
    // still counts as late.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return std::nullopt;
}

std::vector<int> zombie_children() {
    std::vector<int> zombies;
    DIR* processes = ::opendir("/proc");
    if (!processes) throw std::runtime_error("/proc cannot be listed");
    while (const dirent* entry = ::readdir(processes)) {
        // Names that are not numbers, such as "self", give 0 and are skipped.
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        // A process may vanish between the listing and this read; it is then passed over.
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...; comm may hold spaces and parentheses.
        const auto after_name = line.rfind(')');
        if (after_name == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        // For "12 (a) b) Z 7" the last parenthesis is the one after b, so the state reads Z and
        // the parent 7.
        if (std::sscanf(line.c_str() + after_name + 1, " %c %d", &state, &parent) == 2 && state == 'Z' &&
            parent == ::getpid())
            zombies.push_back(pid);
    }
    ::closedir(processes);
    return zombies;
}

std::vector<int> zombie_children_after(std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    auto zombies = zombie_children();
    while (!zombies.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        zombies = zombie_children();
    }
    return zombies;
}

}  // namespace zezo::testing
