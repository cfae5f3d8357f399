#include "platform/instance_folder.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

namespace zezo::platform {

namespace {

namespace fs = std::filesystem;

// A folder that is ours alone: no link, our owner, no access for anyone else.
bool is_private_folder(const fs::path& folder) {
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

std::string own_user_id() { return std::to_string(::geteuid()); }

fs::path session_folder() { return "/run/user/" + own_user_id(); }

fs::path folder_in_tmp() { return "/tmp/com.brenvik.zezo-" + own_user_id(); }

std::optional<fs::path> folder_in_cache() {
    fs::path cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/')
        cache = xdg;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        cache = fs::path(home) / ".cache";
    else
        return std::nullopt;
    return cache / "com.brenvik.zezo" / "instance";
}

// Makes `folder` (0700) where nothing is yet; true when it is then ours alone.
bool make_private_folder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder.parent_path(), error);
    ::mkdir(folder.c_str(), 0700);
    return is_private_folder(folder);
}

// The folders this program makes for itself; the others are the session's.
bool is_made_here(const fs::path& folder) { return folder == folder_in_tmp() || folder == folder_in_cache(); }

}  // namespace

std::optional<fs::path> instance_folder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') return runtime;
    if (is_private_folder(session_folder())) return session_folder();
    if (make_private_folder(folder_in_tmp())) return folder_in_tmp();
    if (auto cache = folder_in_cache(); cache && make_private_folder(*cache)) return cache;
    return std::nullopt;
}

FolderWatch::FolderWatch(fs::path folder) : folder_(std::move(folder)) {
    events_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    mounts_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    update();
}

FolderWatch::~FolderWatch() {
    if (events_ >= 0) ::close(events_);
    if (mounts_ >= 0) ::close(mounts_);
}

std::array<pollfd, 2> FolderWatch::waits() const { return {pollfd{events_, POLLIN, 0}, pollfd{mounts_, POLLPRI, 0}}; }

int FolderWatch::timeout_ms() const {
    // Neither the folder nor its parent can be watched: look again now and then.
    return folder_watch_ < 0 && parent_watch_ < 0 ? 1000 : -1;
}

void FolderWatch::update() {
    if (events_ >= 0) {
        alignas(inotify_event) char events[4096];
        while (::read(events_, events, sizeof events) > 0) {
        }
    }
    struct stat info {};
    bool present = ::stat(folder_.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    if (!present && is_made_here(folder_))
        present = make_private_folder(folder_) && ::stat(folder_.c_str(), &info) == 0;
    if (events_ < 0) return;
    if (!present) {
        if (folder_watch_ >= 0) ::inotify_rm_watch(events_, std::exchange(folder_watch_, -1));
        if (parent_watch_ < 0)
            parent_watch_ = ::inotify_add_watch(events_, folder_.parent_path().c_str(), IN_CREATE | IN_MOVED_TO);
        return;
    }
    if (folder_watch_ >= 0 && info.st_dev == device_ && info.st_ino == inode_) return;
    // Another folder by that name now (made again, or mounted over): watch that one.
    if (folder_watch_ >= 0) ::inotify_rm_watch(events_, folder_watch_);
    folder_watch_ =
        ::inotify_add_watch(events_, folder_.c_str(), IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF);
    device_ = info.st_dev;
    inode_ = info.st_ino;
    if (parent_watch_ >= 0) ::inotify_rm_watch(events_, std::exchange(parent_watch_, -1));
}

}  // namespace zezo::platform
