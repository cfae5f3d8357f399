/*
 * Presents folder entries to a callback, either each one in a folder or a single one named by its
 * path. Both ways wrap the standard library's directory entry in a ListedEntry that lives only for
 * the callback, so a visitor must copy what it wants to keep.
 */
#include "platform/folder_entries.h"

#include <string>
#include <system_error>

#include "platform/file_names.h"

namespace zezo::platform {

namespace fs = std::filesystem;

namespace {

// The listing's attributes come with each entry; only a link costs a look at its file.
class ListedEntry final : public FolderEntry {
public:
    explicit ListedEntry(const fs::directory_entry& item) : item_(item), name_(path_bytes(item.path().filename())) {}

    std::string_view name() const override { return name_; }
    fs::path path() const override { return item_.path(); }

    bool is_regular_file() const override {
        // With an error code the query does not throw; an entry that cannot be examined counts as
        // not regular.
        std::error_code error;
        return item_.is_regular_file(error);
    }

private:
    // Refers to the caller's entry, which for a listing belongs to the iterator and changes when
    // it advances.
    const fs::directory_entry& item_;
    std::string name_;
};

}  // namespace

bool list_folder_entries(const fs::path& folder, const std::function<void(const FolderEntry&)>& visit) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return false;
    for (const fs::directory_iterator end; entries != end; entries.increment(error)) visit(ListedEntry(*entries));
    return true;
}

bool visit_folder_entry(const fs::path& path, const std::function<void(const FolderEntry&)>& visit) {
    std::error_code error;
    const fs::directory_entry item(path, error);
    if (error) return false;
    visit(ListedEntry(item));
    return true;
}

}  // namespace zezo::platform
