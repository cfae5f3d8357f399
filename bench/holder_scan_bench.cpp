// Times the search for the programs that hold a busy serial port, on a machine full
// of open descriptors: PROCESSES children each holding DESCRIPTORS descriptors of
// /dev/null, and one more holding a pseudo-terminal, the busy port.
//
//   holder_scan_bench [PROCESSES] [DESCRIPTORS]   (default: 300 300)
//
// Prints one line: the median and the slowest of the timed open attempts in ms, for
// the first attempt at the busy port (a scan of every process) and for the attempts
// after it while the port stays busy.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/device_node.h"

namespace {

constexpr int timed_runs = 11;

// A child that opens `count` descriptors of `path`, says so on `ready` and waits to be killed.
pid_t spawn_holder(const char* path, int count, int ready) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    for (int i = 0; i < count; ++i) {
        if (::open(path, O_RDWR | O_NOCTTY) < 0) ::_exit(1);
    }
    if (::write(ready, "x", 1) != 1) ::_exit(1);
    for (;;) ::pause();
}

double milliseconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

struct Timing {
    double median_ms;
    double slowest_ms;
};

Timing summary(std::vector<double> runs) {
    std::sort(runs.begin(), runs.end());
    return {runs[runs.size() / 2], runs.back()};
}

}  // namespace

int main(int argc, char** argv) {
    const int processes = argc > 1 ? std::atoi(argv[1]) : 300;
    const int descriptors = argc > 2 ? std::atoi(argv[2]) : 300;

    int ready[2];
    if (::pipe(ready) != 0) return 1;
    std::vector<pid_t> children;
    for (int i = 0; i < processes; ++i) children.push_back(spawn_holder("/dev/null", descriptors, ready[1]));

    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0) return 1;
    const std::string port = ::ptsname(terminal);
    const pid_t holder = spawn_holder(port.c_str(), 1, ready[1]);
    children.push_back(holder);
    for (std::size_t started = 0; started < children.size(); ++started) {
        char byte;
        if (::read(ready[0], &byte, 1) != 1) return 1;
    }

    // The first attempt at a busy port scans every process; each run starts afresh.
    std::vector<double> first;
    for (int i = 0; i < timed_runs; ++i) {
        zezo::platform::NodeHolders holders(zezo::platform::system_clock());
        const auto start = std::chrono::steady_clock::now();
        const auto found = holders.others(port);
        first.push_back(milliseconds(std::chrono::steady_clock::now() - start));
        if (found.size() != 1 || found.front().process_id != holder) return 1;
    }
    // The listener's next attempts, a few seconds apart, while the port stays busy.
    zezo::platform::NodeHolders holders(zezo::platform::system_clock());
    holders.others(port);
    std::vector<double> again;
    for (int i = 0; i < timed_runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const auto found = holders.others(port);
        again.push_back(milliseconds(std::chrono::steady_clock::now() - start));
        if (found.size() != 1 || found.front().process_id != holder) return 1;
    }

    for (const pid_t child : children) ::kill(child, SIGKILL);
    for (const pid_t child : children) ::waitpid(child, nullptr, 0);

    const Timing first_timing = summary(first);
    const Timing again_timing = summary(again);
    std::printf("processes descriptors first_median_ms first_slowest_ms again_median_ms again_slowest_ms\n");
    std::printf("%d %d %.2f %.2f %.3f %.3f\n", processes, descriptors, first_timing.median_ms, first_timing.slowest_ms,
                again_timing.median_ms, again_timing.slowest_ms);
}
