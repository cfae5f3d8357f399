#pragma once
// A folder's entries as its listing gives them. The listing tells each entry's type
// itself (POSIX: d_type), so a regular file costs no further call, and the folder
// stays open while its entries are looked at, so that a further check goes relative
// to it instead of through the whole path again.

#include <filesystem>
#include <functional>
#include <string_view>

namespace zezo::platform {

class FolderEntry {
public:
    // The file name's bytes (see file_names.h).
    virtual std::string_view name() const = 0;
    // The folder's path with the name after it.
    virtual std::filesystem::path path() const = 0;
    // Links followed.
    virtual bool is_regular_file() const = 0;
#ifndef _WIN32
    // Whether the user may execute the file (links followed), as access(2) tells.
    virtual bool is_executable() const = 0;
#endif

protected:
    ~FolderEntry() = default;
};

// Calls `visit` with each entry of `folder` but "." and "..", in the listing's order.
// False when the folder cannot be listed.
bool list_folder_entries(const std::filesystem::path& folder, const std::function<void(const FolderEntry&)>& visit);

// Calls `visit` with the one entry at `path`, as the listing of its folder would
// give it. False when nothing is there.
bool visit_folder_entry(const std::filesystem::path& path, const std::function<void(const FolderEntry&)>& visit);

}  // namespace zezo::platform
