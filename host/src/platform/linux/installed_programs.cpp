#include "platform/installed_programs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "platform/linux/desktop_entries.h"

namespace zezo::platform {

namespace {

namespace fs = std::filesystem;

using FolderIdentity = std::pair<dev_t, ino_t>;

// Every entry file below `folder` under its desktop file name ("kde/a.desktop" is
// "kde-a.desktop"), unless a folder before it had that name. Each folder is walked
// once however many links lead to it (a link back up the tree would make the walk
// endless), and only regular files are read: a FIFO would never answer.
void collect_entries(const fs::path& folder, const std::string& prefix, std::set<FolderIdentity>& walked,
                     std::map<std::string, fs::path>& entries) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
    if (!walked.insert({info.st_dev, info.st_ino}).second) return;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(folder, error)) {
        const std::string name = item.path().filename().string();
        if (::stat(item.path().c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode))
            collect_entries(item.path(), prefix + name + "-", walked, entries);
        else if (S_ISREG(info.st_mode) && name.ends_with(".desktop"))
            entries.try_emplace(prefix + name, item.path());
    }
}

// The name in the user's language of an entry a menu shows: an application with a
// command line and a name, shown in menus.
std::optional<std::string> shown_application(const fs::path& file) {
    const auto keys = desktop_entries::load_file(file);
    if (!keys) return std::nullopt;
    auto entry = desktop_entries::read(keys.get());
    if (!entry || entry->type != desktop_entries::Type::application || !entry->has_command || entry->name.empty() ||
        !desktop_entries::shown_in_menus(keys.get()))
        return std::nullopt;
    return std::move(entry->name);
}

}  // namespace

std::vector<InstalledProgram> installed_programs() {
    std::map<std::string, fs::path> entries;
    std::set<FolderIdentity> walked;
    for (const auto& folder : desktop_entries::application_folders()) collect_entries(folder, "", walked, entries);

    std::vector<InstalledProgram> found;
    for (const auto& [name, file] : entries) {
        if (auto shown = shown_application(file)) found.push_back({std::move(*shown), file});
    }
    return found;
}

std::string program_shortcut_file_name(const std::filesystem::path& program) { return program.filename().string(); }

Result<void, NamingFailure> make_program_shortcut(const std::filesystem::path& program,
                                                  const std::filesystem::path& shortcut) {
    if (::symlink(program.c_str(), shortcut.c_str()) == 0) return {};
    const int error = errno;
    return Failure{NamingFailure{std::generic_category().message(error), error == EEXIST}};
}

}  // namespace zezo::platform
