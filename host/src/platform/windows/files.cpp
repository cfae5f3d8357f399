/*
 * Implements the file operations on Win32 calls, turning failures into the system's error text.
 * New content is written and flushed under one name by create, and can then be moved to its final
 * name, by replace over an existing file or by place only where none exists. The object holds no
 * state of its own, so one shared instance serves every caller.
 */
#include "platform/files.h"

#include <windows.h>

#include <algorithm>

#include "platform/windows/error.h"

namespace zezo::platform {

namespace {

// A handle that closes itself.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null, so that is the value
        // that means nothing to close.
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

class WindowsFiles final : public Files {
public:
    // Windows' links and access lists are left to the system: the name is replaced as it is.
    Result<FileTarget> target(const std::filesystem::path& path) override { return FileTarget{path, 1}; }

    Result<void> create(const std::filesystem::path& path, std::string_view bytes, Access,
                        const std::filesystem::path&) override {
        // CREATE_NEW fails when the name exists, so a file already there is never overwritten.
        Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.get() == INVALID_HANDLE_VALUE) return Failure{windows_error_text(GetLastError())};
        while (!bytes.empty()) {
            DWORD written = 0;
            // WriteFile counts in a DWORD, so a larger size would be cut; 3 GiB goes out as three
            // chunks of 1 GiB.
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 30));
            if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr))
                return Failure{windows_error_text(GetLastError())};
            bytes.remove_prefix(written);
        }
        // Flushed before success is reported, so a later rename does not give the final name to
        // data still only in the cache.
        if (!FlushFileBuffers(file.get())) return Failure{windows_error_text(GetLastError())};
        return {};
    }

    Result<void> replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
        if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return Failure{windows_error_text(GetLastError())};
        return {};
    }

    Result<void, NamingFailure> place(const std::filesystem::path& from, const std::filesystem::path& to) override {
        // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists, and the system
        // decides that in one step.
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
        // Kept at once, because fetching the message makes further system calls that can change
        // the last error.
        const DWORD error = GetLastError();
        return Failure{
            NamingFailure{windows_error_text(error), error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS}};
    }

    void remove(const std::filesystem::path& path) override { DeleteFileW(path.c_str()); }

    Result<std::string> read(const std::filesystem::path& path, std::size_t limit) override {
        Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.get() == INVALID_HANDLE_VALUE) return Failure{windows_error_text(GetLastError())};
        std::string bytes;
        char buffer[65536];
        while (bytes.size() <= limit) {
            DWORD got = 0;
            if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr))
                return Failure{windows_error_text(GetLastError())};
            if (got == 0) break;
            bytes.append(buffer, got);
        }
        // One byte past the limit is kept so the caller can tell a longer file from one that just
        // fits: with a limit of 100, a 5000-byte file gives 101 bytes.
        if (bytes.size() > limit + 1) bytes.resize(limit + 1);
        return bytes;
    }
};

}  // namespace

Files& system_files() {
    static WindowsFiles files;
    return files;
}

}  // namespace zezo::platform
