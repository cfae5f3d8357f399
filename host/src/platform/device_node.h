#pragma once
// What the system tells about a serial device node without opening it: which group
// may open it, and which processes have it open. Says why a port would not open.

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/serial_port.h"

namespace zezo::platform {

// The group that owns the node, when its members may read and write it and it is
// not the administrator's group: joining it would give access.
std::optional<std::string> device_node_access_group(const std::string& path);

// Whether the package's device rule (which gives the user at the seat access to a pad)
// is in force: the first file of its name in the folders udev reads rules from, in
// udev's order, decides; one that links to /dev/null disables it. `root` is for tests.
bool device_rule_installed(const std::string& root = "/");

// The other processes that have a device node open, as far as this user may look
// into them (in `proc_folder`), the most recently started first.
//
// Finding them all reads every process's descriptors: a second or more on a busy
// desktop, and the listener tries a busy port every few seconds. So the holders found
// last are remembered with the descriptor each holds the node by: while they all
// still hold it, a later look checks just those descriptors (the names stay true;
// only a holder that came later goes unnamed), and the whole scan runs again once
// one of them has let go, for another node, or after `rescan_after`.
class NodeHolders {
public:
    explicit NodeHolders(Clock& clock, std::string proc_folder = "/proc",
                         std::chrono::milliseconds rescan_after = std::chrono::minutes(5));

    // For the verdict before an open: no holder is never taken from memory, since a
    // program may have opened the node since.
    std::vector<PortHolder> others(const std::string& path);

    // For a port already refused as busy, to name who holds it. A scan that found no
    // one (a holder this user may not look into) is remembered too.
    std::vector<PortHolder> of_busy_port(const std::string& path);

    // The port opened, or failed for a reason other than a holder: the next look scans.
    void forget();

private:
    struct Holder {
        PortHolder who;
        int descriptor = -1;
        unsigned long long started = 0;
    };
    struct Scan {
        dev_t device = 0;
        std::vector<Holder> holders;
        std::chrono::steady_clock::time_point at;
    };

    std::vector<PortHolder> find(const std::string& path, bool none_from_memory);
    std::vector<Holder> scan(dev_t device) const;
    bool still_holds(const Holder& holder, dev_t device) const;

    Clock& clock_;
    const std::string proc_folder_;
    const std::chrono::milliseconds rescan_after_;
    std::mutex mutex_;
    std::optional<Scan> last_;
};

}  // namespace zezo::platform
