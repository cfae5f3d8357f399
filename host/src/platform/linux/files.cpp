#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

namespace zezo::platform {

namespace {

std::string describe(int error) { return std::generic_category().message(error); }

// A descriptor that closes itself.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now, since close() itself can report a failed write-back.
    int close() { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

// As many links as the system itself follows before it gives up (ELOOP).
constexpr int most_links_followed = 40;

// Gives the new file the permissions and owner of the one it replaces, before any
// content is in it. An owner we may not give (another user's file) stays ours; the
// group alone may still be allowed.
void take_attributes(int fd, const std::filesystem::path& replacing) {
    struct stat old {};
    if (replacing.empty() || ::stat(replacing.c_str(), &old) != 0) return;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Neither: the new file keeps our owner and group.
    }
    // After fchown, which clears set-user-ID bits.
    ::fchmod(fd, old.st_mode & 07777);
}

// The kernel's rule for links in a sticky folder that everyone may write to (/tmp):
// follow one only when it is ours or the folder owner's. Our own walk through the
// links must keep it, since the system's checks see none of them.
bool may_follow(const std::filesystem::path& link, const struct stat& link_info) {
    if (link_info.st_uid == ::geteuid()) return true;
    struct stat folder {};
    const auto folder_path = link.has_parent_path() ? link.parent_path() : std::filesystem::path(".");
    if (::stat(folder_path.c_str(), &folder) != 0) return false;
    const bool shared = (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || folder.st_uid == link_info.st_uid;
}

// A rename is only lasting once the folder's entry is on disk too.
void sync_folder_of(const std::filesystem::path& file) {
    const auto folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    Descriptor entries(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (entries.get() >= 0) ::fsync(entries.get());
}

class PosixFiles final : public Files {
public:
    Result<FileTarget> target(const std::filesystem::path& path) override {
        std::filesystem::path current = path;
        for (int followed = 0; followed <= most_links_followed; ++followed) {
            struct stat info {};
            if (::lstat(current.c_str(), &info) != 0) {
                if (errno == ENOENT) return FileTarget{current, 1};
                return Failure{describe(errno)};
            }
            if (!S_ISLNK(info.st_mode)) return FileTarget{current, static_cast<unsigned>(info.st_nlink)};
            if (!may_follow(current, info))
                return Failure{"it is a symbolic link that another user made in a folder shared with others"};
            std::error_code error;
            const auto link = std::filesystem::read_symlink(current, error);
            if (error) return Failure{error.message()};
            current = link.is_absolute() ? link : current.parent_path() / link;
        }
        return Failure{describe(ELOOP)};
    }

    Result<void> create(const std::filesystem::path& path, std::string_view bytes, Access access,
                        const std::filesystem::path& replacing) override {
        const mode_t mode = access == Access::owner_only ? 0600 : 0644;
        Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (file.get() < 0) return Failure{describe(errno)};
        take_attributes(file.get(), replacing);
        while (!bytes.empty()) {
            const ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) continue;
            if (written < 0) return Failure{describe(errno)};
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        if (::fsync(file.get()) != 0) return Failure{describe(errno)};
        if (file.close() != 0) return Failure{describe(errno)};
        return {};
    }

    Result<void> replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
        if (std::rename(from.c_str(), to.c_str()) != 0) return Failure{describe(errno)};
        sync_folder_of(to);
        return {};
    }

    Result<void, NamingFailure> place(const std::filesystem::path& from, const std::filesystem::path& to) override {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
            // A file system without the flag: a hard link takes the name only while it is free too.
            if (errno != EINVAL || ::link(from.c_str(), to.c_str()) != 0)
                return Failure{NamingFailure{describe(errno), errno == EEXIST}};
            ::unlink(from.c_str());
        }
        sync_folder_of(to);
        return {};
    }

    void remove(const std::filesystem::path& path) override { ::unlink(path.c_str()); }

    Result<std::string> read(const std::filesystem::path& path, std::size_t limit) override {
        std::string bytes;
        Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (file.get() < 0) return Failure{describe(errno)};
        char buffer[65536];
        while (bytes.size() <= limit) {
            const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return Failure{describe(errno)};
            if (got == 0) break;
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        if (bytes.size() > limit + 1) bytes.resize(limit + 1);
        return bytes;
    }
};

}  // namespace

Files& system_files() {
    static PosixFiles files;
    return files;
}

}  // namespace zezo::platform
