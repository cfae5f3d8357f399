#include "foreign_holder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zezo::testing {

ForeignHolder::ForeignHolder(const std::string& node, Grip grip) {
    const char* const argv[] = {ZEZO_SERIAL_MONITOR_STAND_IN, node.c_str(),
                                grip == Grip::exclusive ? "exclusive" : "open-only", nullptr};
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only system calls between fork and exec: the caller may have threads.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The stand-in tells on descriptor 3. Copies of the parent's other descriptors
        // (a pad's master side) would outlive an unplug.
        if (ready[1] == 3)
            ::fcntl(3, F_SETFD, 0);
        else
            ::dup2(ready[1], 3);
        ::close_range(4, ~0U, 0);
        ::execv(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(ready[1]);
    char answer = 'n';
    held_ = pid_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
}

ForeignHolder::~ForeignHolder() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

}  // namespace zezo::testing
