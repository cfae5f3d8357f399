/*
 * Hands a callback the entries of a folder, or the single one at a path, and looks each file up
 * relative to the open folder's descriptor. An entry borrows that descriptor, the folder's path
 * and the name, so it is valid only while the callback runs. The result is false when the folder
 * cannot be opened or the single entry is not found.
 */
#include "platform/folder_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace zezo::platform {

namespace fs = std::filesystem;

namespace {

class ListedEntry final : public FolderEntry {
public:
    ListedEntry(int folder_descriptor, const fs::path& folder, const char* name, unsigned char type)
        : folder_descriptor_(folder_descriptor), folder_(folder), name_(name), type_(type) {}

    std::string_view name() const override { return name_; }
    fs::path path() const override { return folder_ / fs::path(name_); }

    bool is_regular_file() const override {
        // The listed type answers without a stat; a link, judged by its target, or an unreported
        // type needs one.
        if (type_ != DT_LNK && type_ != DT_UNKNOWN) return type_ == DT_REG;
        struct stat facts {};
        return ::fstatat(folder_descriptor_, name_, &facts, 0) == 0 && S_ISREG(facts.st_mode);
    }

    bool is_executable() const override { return ::faccessat(folder_descriptor_, name_, X_OK, 0) == 0; }

private:
    int folder_descriptor_;
    const fs::path& folder_;
    const char* name_;
    unsigned char type_;  // DT_*
};

}  // namespace

bool list_folder_entries(const fs::path& folder, const std::function<void(const FolderEntry&)>& visit) {
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return false;
    const int descriptor = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        visit(ListedEntry(descriptor, folder, entry->d_name, entry->d_type));
    }
    ::closedir(listing);
    return true;
}

bool visit_folder_entry(const fs::path& path, const std::function<void(const FolderEntry&)>& visit) {
    const fs::path folder = path.parent_path();
    // O_PATH needs no read permission on the folder. A bare file name has an empty parent, hence
    // ".".
    const int descriptor = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    const std::string name = path.filename().native();
    struct stat facts {};
    // Not following links lets a dangling one count as found; it arrives as DT_LNK, so
    // is_regular_file() still checks its target.
    const bool found = ::fstatat(descriptor, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0;
    if (found) visit(ListedEntry(descriptor, folder, name.c_str(), static_cast<unsigned char>(IFTODT(facts.st_mode))));
    ::close(descriptor);
    return found;
}

}  // namespace zezo::platform
