// Device-node facts from stat, the group database and /proc/<pid>/fd.

#include "platform/device_node.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>
#include <string_view>

namespace zezo::platform {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

bool all_digits(const char* text) {
    if (!*text) return false;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9') return false;
    }
    return true;
}

// Whether `name` in the open folder `folder` (a /proc/<pid>/fd) is a descriptor of the device.
bool is_descriptor_of(int folder, const char* name, dev_t device) {
    // Only device nodes are worth a stat, which would wait on a hung network or FUSE file.
    char target[16];
    const ssize_t length = ::readlinkat(folder, name, target, sizeof target);
    if (length < 5 || std::string_view(target, 5) != "/dev/") return false;
    struct stat held {};
    return ::fstatat(folder, name, &held, 0) == 0 && S_ISCHR(held.st_mode) && held.st_rdev == device;
}

// The process's descriptor of the device, if it holds one. Relative to open folders,
// so that each of the many descriptors costs one lookup, not a walk from /proc.
std::optional<int> descriptor_of(int proc, const char* process, dev_t device) {
    const int fd_folder = ::openat(proc, (std::string(process) + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_folder < 0) return std::nullopt;  // another user's process: not ours to see
    const Dir fds(::fdopendir(fd_folder));
    if (!fds) {
        ::close(fd_folder);
        return std::nullopt;
    }
    while (const dirent* entry = ::readdir(fds.get())) {
        if (all_digits(entry->d_name) && is_descriptor_of(fd_folder, entry->d_name, device))
            return std::atoi(entry->d_name);
    }
    return std::nullopt;
}

std::string file_name_of(std::string_view path) { return std::string(path.substr(path.rfind('/') + 1)); }

// The holder's name as its user knows it. The system's own name (comm) is cut to 15
// bytes ("brenvik-zezo-ba"), so the executable's file name comes first, then that of
// the command line's first word, and comm only when neither can be read.
std::string program_name(const std::string& process_folder) {
    std::array<char, PATH_MAX> target{};
    const ssize_t length = ::readlink((process_folder + "/exe").c_str(), target.data(), target.size());
    if (length > 0) {
        std::string_view executable(target.data(), static_cast<std::size_t>(length));
        // An executable replaced since it started (an upgrade) is still the program.
        if (constexpr std::string_view deleted = " (deleted)"; executable.ends_with(deleted))
            executable.remove_suffix(deleted.size());
        if (auto name = file_name_of(executable); !name.empty()) return name;
    }
    std::string first_word;
    std::getline(std::ifstream(process_folder + "/cmdline"), first_word, '\0');
    if (auto name = file_name_of(first_word); !name.empty()) return name;
    std::string name;
    std::getline(std::ifstream(process_folder + "/comm"), name);
    return name;
}

// Clock ticks from boot to the process's start: the 22nd field of its stat line,
// counted after the parenthesised name, which may itself hold spaces.
unsigned long long start_time(const std::string& process_folder) {
    std::string line;
    std::getline(std::ifstream(process_folder + "/stat"), line);
    const std::size_t name_end = line.rfind(')');
    if (name_end == std::string::npos) return 0;
    std::istringstream fields(line.substr(name_end + 1));
    std::string field;
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index == 22) return std::strtoull(field.c_str(), nullptr, 10);
    }
    return 0;
}

}  // namespace

std::optional<std::string> device_node_access_group(const std::string& path) {
    struct stat node {};
    if (::stat(path.c_str(), &node) != 0) return std::nullopt;
    constexpr mode_t group_read_write = S_IRGRP | S_IWGRP;
    if (node.st_gid == 0 || (node.st_mode & group_read_write) != group_read_write) return std::nullopt;
    group entry{};
    group* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getgrgid_r(node.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
    return std::string(found->gr_name);
}

bool device_rule_installed(const std::string& root) {
    // As packaging/linux installs it; an administrator's copy in /etc or /run comes first.
    constexpr std::string_view rule = "70-brenvik-zezo.rules";
    constexpr std::string_view folders[] = {"etc/udev/rules.d", "run/udev/rules.d", "usr/local/lib/udev/rules.d",
                                            "usr/lib/udev/rules.d", "lib/udev/rules.d"};
    for (const auto folder : folders) {
        const std::string path =
            root + (root.ends_with('/') ? "" : "/") + std::string(folder) + "/" + std::string(rule);
        struct stat entry {};
        if (::lstat(path.c_str(), &entry) != 0) continue;
        struct stat target {};
        return ::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode);
    }
    return false;
}

NodeHolders::NodeHolders(Clock& clock, std::string proc_folder, std::chrono::milliseconds rescan_after)
    : clock_(clock), proc_folder_(std::move(proc_folder)), rescan_after_(rescan_after) {}

std::vector<PortHolder> NodeHolders::others(const std::string& path) { return find(path, false); }

std::vector<PortHolder> NodeHolders::of_busy_port(const std::string& path) { return find(path, true); }

void NodeHolders::forget() {
    const std::lock_guard lock(mutex_);
    last_.reset();
}

std::vector<PortHolder> NodeHolders::find(const std::string& path, bool none_from_memory) {
    struct stat node {};
    if (::stat(path.c_str(), &node) != 0 || !S_ISCHR(node.st_mode)) return {};
    const std::lock_guard lock(mutex_);
    const auto now = clock_.now();
    const bool remembered =
        last_ && last_->device == node.st_rdev && now - last_->at < rescan_after_ &&
        (last_->holders.empty() ? none_from_memory : std::ranges::all_of(last_->holders, [&](const Holder& holder) {
            return still_holds(holder, node.st_rdev);
        }));
    if (!remembered) last_ = Scan{node.st_rdev, scan(node.st_rdev), now};
    std::vector<PortHolder> holders;
    for (const auto& holder : last_->holders) holders.push_back(holder.who);
    return holders;
}

std::vector<NodeHolders::Holder> NodeHolders::scan(dev_t device) const {
    const Dir processes(::opendir(proc_folder_.c_str()));
    if (!processes) return {};
    const int proc = ::dirfd(processes.get());
    const int self = ::getpid();
    std::vector<Holder> found;
    while (const dirent* entry = ::readdir(processes.get())) {
        if (!all_digits(entry->d_name)) continue;
        const int process_id = std::atoi(entry->d_name);
        if (process_id == self) continue;
        if (const auto descriptor = descriptor_of(proc, entry->d_name, device)) {
            const std::string folder = proc_folder_ + "/" + entry->d_name;
            found.push_back({{process_id, program_name(folder)}, *descriptor, start_time(folder)});
        }
    }
    // Newest first: the program just opened on the port (a serial monitor) rather than
    // one that has kept it since boot.
    std::ranges::sort(found, [](const Holder& a, const Holder& b) {
        return a.started != b.started ? a.started > b.started : a.who.process_id > b.who.process_id;
    });
    return found;
}

// The same process (not a new one under a reused id) still has the descriptor open on the device.
bool NodeHolders::still_holds(const Holder& holder, dev_t device) const {
    const std::string folder = proc_folder_ + "/" + std::to_string(holder.who.process_id);
    const int fd_folder = ::open((folder + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_folder < 0) return false;
    const bool held = is_descriptor_of(fd_folder, std::to_string(holder.descriptor).c_str(), device);
    ::close(fd_folder);
    return held && start_time(folder) == holder.started;
}

}  // namespace zezo::platform
