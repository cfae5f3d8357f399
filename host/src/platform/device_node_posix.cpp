// Device-node facts from stat, the group database and /proc/<pid>/fd.

#include "platform/device_node.h"

#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// Whether one of the process's descriptors is the device.
bool holds(const std::string& fd_folder, dev_t device) {
    const Dir fds(::opendir(fd_folder.c_str()));
    if (!fds) return false;  // another user's process: not ours to see
    while (const dirent* entry = ::readdir(fds.get())) {
        if (!all_digits(entry->d_name)) continue;
        const std::string link = fd_folder + "/" + entry->d_name;
        // Only device nodes are worth a stat, which would wait on a hung network or
        // FUSE file.
        char target[16];
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
        if (length < 5 || std::string_view(target, 5) != "/dev/") continue;
        struct stat held {};
        if (::stat(link.c_str(), &held) == 0 && S_ISCHR(held.st_mode) && held.st_rdev == device) return true;
    }
    return false;
}

std::string program_name(const std::string& process_folder) {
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

std::vector<PortHolder> device_node_holders(const std::string& path) {
    struct stat node {};
    if (::stat(path.c_str(), &node) != 0 || !S_ISCHR(node.st_mode)) return {};
    std::vector<std::pair<unsigned long long, PortHolder>> found;
    const Dir processes(::opendir("/proc"));
    if (!processes) return {};
    const int self = ::getpid();
    while (const dirent* entry = ::readdir(processes.get())) {
        if (!all_digits(entry->d_name)) continue;
        const int process_id = std::atoi(entry->d_name);
        if (process_id == self) continue;
        const std::string folder = std::string("/proc/") + entry->d_name;
        if (holds(folder + "/fd", node.st_rdev)) {
            found.push_back({start_time(folder), {process_id, program_name(folder)}});
        }
    }
    // Newest first: the program just opened on the port (a serial monitor) rather than
    // one that has kept it since boot.
    std::ranges::sort(found, [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second.process_id > b.second.process_id;
    });
    std::vector<PortHolder> holders;
    holders.reserve(found.size());
    for (auto& [started, holder] : found) holders.push_back(std::move(holder));
    return holders;
}

}  // namespace zezo::platform
