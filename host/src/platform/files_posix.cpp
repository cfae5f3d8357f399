/*
 * Carries out file creation, replacement, removal and bounded reading with POSIX calls. For an
 * atomic replacement, create first writes and flushes a new file, then replace renames it over the
 * old one, so the target name never shows half-written content. Failures come back as the system's
 * text, and an empty optional means success.
 */
#include "platform/files.h"

#include <fcntl.h>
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
    // Negative when open failed or close() has run; the destructor then leaves it alone, so a
    // number the system has since reused is not closed.
    int fd_;
};

class PosixFiles final : public Files {
public:
    FileError create(const std::filesystem::path& path, std::string_view bytes) override {
        // O_EXCL refuses a name that exists, even a dangling link; the umask may narrow 0644.
        Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (file.get() < 0) return describe(errno);
        // One write may take only part: if 6 of 10 bytes go, the next round sends the last 4.
        while (!bytes.empty()) {
            const ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) continue;
            if (written < 0) return describe(errno);
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        // Flushed before any rename, or the new name could reach the disk ahead of its data.
        if (::fsync(file.get()) != 0) return describe(errno);
        if (file.close() != 0) return describe(errno);
        return std::nullopt;
    }

    FileError replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
        if (std::rename(from.c_str(), to.c_str()) != 0) return describe(errno);
        // The rename is only lasting once the folder's entry is on disk too.
        const auto folder = to.has_parent_path() ? to.parent_path() : std::filesystem::path(".");
        Descriptor entries(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (entries.get() >= 0) ::fsync(entries.get());
        return std::nullopt;
    }

    void remove(const std::filesystem::path& path) override { ::unlink(path.c_str()); }

    FileBytes read(const std::filesystem::path& path, std::size_t limit) override {
        FileBytes result;
        Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (file.get() < 0) return {{}, describe(errno)};
        char buffer[65536];
        while (result.bytes.size() <= limit) {
            const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return {{}, describe(errno)};
            if (got == 0) break;
            result.bytes.append(buffer, static_cast<std::size_t>(got));
        }
        // The last read can overshoot. With limit 10, a 100-byte file arrives in one read of up to
        // 65536 and is cut to 11, which still shows it is too long.
        if (result.bytes.size() > limit + 1) result.bytes.resize(limit + 1);
        return result;
    }
};

}  // namespace

Files& system_files() {
    static PosixFiles files;
    return files;
}

}  // namespace zezo::platform
