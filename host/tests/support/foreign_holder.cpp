#include "foreign_holder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zezo::testing {

ForeignHolder::ForeignHolder(const std::string& node, const char* program, Grip grip) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only system calls between fork and exit: the caller may have threads.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Copies of the parent's descriptors (a pad's master side) would outlive an unplug.
        if (ready[1] > 3) ::close_range(3, static_cast<unsigned>(ready[1]) - 1, 0);
        ::close_range(static_cast<unsigned>(ready[1]) + 1, ~0U, 0);
        ::prctl(PR_SET_NAME, program);
        const int fd = ::open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        const bool held =
            fd >= 0 && (grip == Grip::open_only || (::ioctl(fd, TIOCEXCL) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0));
        [[maybe_unused]] const ssize_t told = ::write(ready[1], held ? "y" : "n", 1);
        for (;;) ::pause();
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
