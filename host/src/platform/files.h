#pragma once
// The few file operations that atomic replacement, imports and backups need, behind
// one seam so tests can make any step fail the way a full disk or a vanished folder
// would.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "result.h"

namespace zezo::platform {

// A failed step gives the system's description of the failure (for example "No
// space left on device").

// Who may read a file that is new, not replacing one.
enum class Access { everyone, owner_only };

// The file a name finally stands for: symbolic links followed (the last one may name
// a file that does not exist yet), with the number of names it has. A link in a
// sticky folder that everyone may write to is followed only when it is ours or the
// folder owner's, as the system follows links itself; another is an error.
struct FileTarget {
    std::filesystem::path path;
    unsigned names = 1;  // more than one: hard links share the file
};

// Why a file could not take a name of its own: the system's words, and whether
// something (a file, a link) has the name already.
struct NamingFailure {
    std::string reason;
    bool taken = false;
};

class Files {
public:
    virtual ~Files() = default;
    // Follows `path` through symbolic links to the file it names.
    virtual Result<FileTarget> target(const std::filesystem::path& path) = 0;
    // Creates a new file (failing if it exists) holding exactly these bytes, flushed
    // to the disk before it returns. It takes the permissions of `replacing` (and its
    // owner where the system lets us) when that file exists, else `access`.
    virtual Result<void> create(const std::filesystem::path& path, std::string_view bytes, Access access,
                                const std::filesystem::path& replacing) = 0;
    // Renames `from` over `to` in one step: `to` is either the old or the new file.
    // The new name is on disk before it returns.
    virtual Result<void> replace(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Renames `from` to `to` in one step only while nothing (no file, no link) has
    // the name `to`. The new name is on disk before it returns.
    virtual Result<void, NamingFailure> place(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Removes a file; a file that is already gone is no failure.
    virtual void remove(const std::filesystem::path& path) = 0;
    // Reads up to `limit` + 1 bytes, so the caller can tell a file that is too long.
    virtual Result<std::string> read(const std::filesystem::path& path, std::size_t limit) = 0;
};

// The machine's file system.
Files& system_files();

}  // namespace zezo::platform
