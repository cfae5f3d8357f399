#include "platform/atomic_file.h"

#include <cstdint>
#include <random>
#include <system_error>

#include "platform/file_names.h"

namespace zezo::platform {

namespace {

// A hidden name of its own beside the target, never ending in the target's
// extension, so a half-written file is never taken for a real one. Drawn from the
// system for every write, so that neither two writers nor a leftover of a process
// killed midway (a forked one among them) ever share it.
std::filesystem::path temporary_beside(const std::filesystem::path& file) {
    std::random_device system_random;
    const std::uint64_t tag = (std::uint64_t{system_random()} << 32) | system_random();
    const auto name = "." + path_bytes(file.filename()) + "." + std::to_string(tag) + ".tmp";
    return file.parent_path() / path_from_bytes(name);
}

}  // namespace

Result<void> replace_file_atomically(const std::filesystem::path& file, std::string_view content,
                                     MissingFolders missing_folders, Files& files, const BeforeReplace& before_replace,
                                     Access access) {
    if (missing_folders == MissingFolders::create && file.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        if (error) return Failure{"Cannot create " + quoted_path(file.parent_path()) + ": " + error.message()};
    }
    const auto target = files.target(file);
    if (!target) return Failure{"Cannot write " + quoted_path(file) + ": " + target.error()};
    if (target->names > 1)
        return Failure{"Cannot write " + quoted_path(file) + ": the file has " + std::to_string(target->names) +
                       " names (hard links), and the others would keep the old content"};
    const auto temporary = temporary_beside(target->path);
    auto written = files.create(temporary, content, access, target->path);
    if (written && before_replace && !before_replace(temporary))
        return Failure{"Stopped before replacing " + quoted_path(file)};
    if (written) written = files.replace(temporary, target->path);
    if (written) return {};
    files.remove(temporary);
    return Failure{"Cannot write " + quoted_path(file) + ": " + written.error()};
}

Result<void, NamingFailure> create_file_atomically(const std::filesystem::path& file, std::string_view content,
                                                   Files& files, Access access) {
    const auto temporary = temporary_beside(file);
    if (auto created = files.create(temporary, content, access, {}); !created) {
        files.remove(temporary);
        return Failure{NamingFailure{created.error()}};
    }
    auto placed = files.place(temporary, file);
    if (!placed) files.remove(temporary);
    return placed;
}

}  // namespace zezo::platform
