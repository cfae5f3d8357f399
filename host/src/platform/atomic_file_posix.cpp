/*
 * Puts the content in a new temporary file in the target's folder, flushes and closes it, then
 * renames it over the target, so the target's name leads to the old file until the new one is
 * complete. The fsync has to come before the rename, or a power cut could leave the new name on
 * missing content. A failed write, close or rename removes the temporary file and returns a text;
 * a stop by before_replace leaves it there.
 */
#include "platform/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "utf8.h"

namespace zezo::platform {

namespace {

std::string failure(std::string_view what, const std::filesystem::path& path, int error) {
    return std::string(what) + " " + utf8::to_valid(path.native()) + ": " + std::strerror(error);
}

bool write_all(int descriptor, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(descriptor, content.data(), content.size());
        if (written < 0) {
            // A signal came before any byte was written, so the same bytes are tried again.
            if (errno == EINTR) continue;
            return false;
        }
        // write may take only a part: after 4096 of 10000 bytes the loop goes on with the other
        // 5904.
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The rename is only lasting once the folder's entry is on disk too.
void sync_folder(const std::filesystem::path& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    ::fsync(descriptor);
    ::close(descriptor);
}

}  // namespace

std::optional<std::string> replace_file_atomically(const std::filesystem::path& file, std::string_view content,
                                                   const BeforeReplace& before_replace) {
    // A bare name such as "a.json" has an empty parent path, which means the current folder.
    const auto folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return failure("cannot create", folder, error.value());

    // A hidden name of its own (never ending in the target's extension), so a
    // half-written file is never taken for a real one and two writers never meet.
    std::string temporary = (folder / ("." + file.filename().native() + ".XXXXXX")).native();
    // Fills in the X's in place, so `temporary` holds the real name from here on.
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) return failure("cannot write in", folder, errno);

    if (!write_all(descriptor, content) || ::fsync(descriptor) != 0) {
        // Kept before close and unlink, which may set errno themselves.
        const int write_error = errno;
        ::close(descriptor);
        ::unlink(temporary.c_str());
        return failure("cannot write", file, write_error);
    }
    // close can still report a failed write-back, so the target is not touched until it succeeds.
    if (::close(descriptor) != 0) {
        const int close_error = errno;
        ::unlink(temporary.c_str());
        return failure("cannot write", file, close_error);
    }
    if (before_replace && !before_replace(temporary)) return "stopped before replacing " + utf8::to_valid(file.native());
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int rename_error = errno;
        ::unlink(temporary.c_str());
        return failure("cannot replace", file, rename_error);
    }
    // The target is already replaced here, so a folder that cannot be synced is not reported as a
    // failure.
    sync_folder(folder);
    return std::nullopt;
}

}  // namespace zezo::platform
