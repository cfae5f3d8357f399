// Test stand-in for another program on the pad's port: opens the node and keeps it
// until killed, locked as ours would lock it, or only open, as cat keeps it. Its file
// name is longer than the 15 bytes the system keeps of a process's own name, so a
// holder named in full is seen to be.
//
//   serial-monitor-stand-in NODE exclusive|open-only
//
// Tells "y" (holding) or "n" on descriptor 3, then waits; ends at once when not holding.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string_view>

int main(int argc, char** argv) {
    bool held = false;
    if (argc == 3) {
        const int fd = ::open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        const bool exclusive = std::string_view(argv[2]) == "exclusive";
        held = fd >= 0 && (!exclusive || (::ioctl(fd, TIOCEXCL) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0));
    }
    [[maybe_unused]] const ssize_t told = ::write(3, held ? "y" : "n", 1);
    ::close(3);
    if (!held) return 1;
    for (;;) ::pause();
}
