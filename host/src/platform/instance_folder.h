#pragma once
// Where the single-instance claim lives on Linux, and noticing when that folder goes
// and comes back, so that the running instance can make its names there again.

#include <poll.h>
#include <sys/types.h>

#include <array>
#include <filesystem>
#include <optional>

namespace zezo::platform {

// The folder for the claim's lock and socket: $XDG_RUNTIME_DIR; without it (under
// cron, from a service) the session's own /run/user/<uid> when it is ours, so that
// such starts find an instance started from the desktop; else a private folder of ours in
// /tmp, or, when someone else has that name, one in the user's cache folder (both
// made here). Nothing when none is private to us.
std::optional<std::filesystem::path> instance_folder();

// Watches a folder for names removed from it and for the folder itself being
// replaced: removed and made again (a private one of ours is made again here), or
// hidden by a file system mounted on it, as a logout and a login do to the
// session's runtime folder.
class FolderWatch {
public:
    explicit FolderWatch(std::filesystem::path folder);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // To wait on with poll(); an entry that is not in use has a negative descriptor.
    std::array<pollfd, 2> waits() const;
    // How long to wait at most before calling update() again: -1 for as long as it takes.
    int timeout_ms() const;
    // After a wait woke or timed out: takes what happened, and watches the folder as
    // it is now (or its parent, for the folder's return).
    void update();

private:
    std::filesystem::path folder_;
    int events_ = -1;        // inotify
    int mounts_ = -1;        // the mount table, which poll reports changed with POLLPRI
    int folder_watch_ = -1;  // on the folder, while it exists
    int parent_watch_ = -1;  // on its parent, while the folder is away
    dev_t device_ = 0;       // which folder folder_watch_ is on
    ino_t inode_ = 0;
};

}  // namespace zezo::platform
