#include "platform/launchers.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/desktop.h"
#include "platform/linux/desktop_entries.h"
#include "platform/process.h"

namespace zezo::platform {

namespace {

namespace fs = std::filesystem;

namespace entries = desktop_entries;

bool is_desktop_entry_name(std::string_view name) {
    constexpr std::string_view suffix = ".desktop";
    if (name.size() <= suffix.size()) return false;
    const auto ending = name.substr(name.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (g_ascii_tolower(ending[i]) != suffix[i]) return false;
    return true;
}

StartFailure::Kind fd_failure(int error) {
    if (error == EACCES || error == EPERM) return StartFailure::Kind::not_allowed;
    if (error == ENOENT || error == ENOTDIR) return StartFailure::Kind::not_found;
    return StartFailure::Kind::other;
}

bool is_within(const fs::path& folder, const fs::path& outer) {
    std::error_code error;
    const auto real_outer = fs::canonical(outer, error);
    if (error) return false;
    return std::mismatch(real_outer.begin(), real_outer.end(), folder.begin(), folder.end()).first == real_outer.end();
}

// Whether an entry in `folder` (its real path) is one the user or the system put in
// place: below the shortcuts folder or an applications folder of the menus.
bool is_trusted_folder(const fs::path& folder, const fs::path& shortcuts_folder) {
    if (is_within(folder, shortcuts_folder)) return true;
    for (const auto& applications : entries::application_folders())
        if (is_within(folder, applications)) return true;
    return false;
}

// The entry at `path`, when the desktop would trust it as a launcher: a desktop
// entry runs a command line of its own, so one from anywhere else runs only when its
// file is the user's and marked executable. It is read once, from the file that was
// checked, so that what runs is what was checked.
struct TrustedEntry {
    entries::KeyFile file;
    fs::path location;  // the file that was checked
};
// Why an entry is not run, as a start's outcome.
Failure<StartFailure> refused(StartFailure::Kind kind, std::string detail) {
    return Failure{StartFailure{kind, std::move(detail)}};
}

Result<TrustedEntry, StartFailure> trusted_entry(const fs::path& path, const fs::path& shortcuts_folder) {
    std::error_code error;
    const auto folder = fs::canonical(path.has_parent_path() ? path.parent_path() : fs::path("."), error);
    if (error) return refused(StartFailure::Kind::not_found, error.message());
    // Not blocking on a pipe; a regular file ignores the flag.
    const int fd = ::open((folder / path.filename()).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return refused(fd_failure(errno), std::generic_category().message(errno));
    struct stat facts {};
    std::string text;
    const bool marked = ::fstat(fd, &facts) == 0 && facts.st_uid == ::geteuid() && (facts.st_mode & S_IXUSR);
    const bool trusted = marked || is_trusted_folder(folder, shortcuts_folder);
    if (S_ISREG(facts.st_mode) && trusted) {
        char buffer[16384];
        for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                text.clear();
                break;
            }
            text.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    if (!S_ISREG(facts.st_mode)) return refused(StartFailure::Kind::not_a_program, "not a regular file");
    if (!trusted)
        return refused(StartFailure::Kind::not_allowed,
                       "a desktop entry outside the shortcuts and applications folders runs only when it is "
                       "the user's own file and marked executable");
    auto file = text.empty() ? entries::KeyFile() : entries::load_text(text);
    if (!file) return refused(StartFailure::Kind::not_a_program, "not a valid desktop entry");
    return TrustedEntry{std::move(file), folder / path.filename()};
}

}  // namespace

std::optional<std::string> launcher_name(const FolderEntry& entry) {
    const std::string file_name(entry.name());
    // Only a regular file is read: a pipe would block the listing.
    if (!entry.is_regular_file()) return std::nullopt;
    if (!is_desktop_entry_name(file_name)) {
        if (!entry.is_executable()) return std::nullopt;
        return file_name;
    }
    const auto file = entries::load_file(entry.path());
    auto desktop_entry = file ? entries::read(file.get()) : std::nullopt;
    if (!desktop_entry) return std::nullopt;
    if (!desktop_entry->name.empty()) return std::move(desktop_entry->name);
    return file_name.substr(0, file_name.size() - std::string_view(".desktop").size());
}

std::optional<DesktopEntryStart> launch_desktop_entry(const std::string& path, const fs::path& shortcuts_folder) {
    if (!is_desktop_entry_name(fs::path(path).filename().string())) return std::nullopt;
    auto checked = trusted_entry(path, shortcuts_folder);
    if (!checked) return DesktopEntryStart{Failure{std::move(checked).error()}};
    const auto& trusted = *checked;
    const auto entry = entries::read(trusted.file.get());
    if (!entry) {
        if (const auto program = entries::missing_program(trusted.file.get()))
            return DesktopEntryStart{
                refused(StartFailure::Kind::not_found, *program + ": " + std::generic_category().message(ENOENT))};
        return DesktopEntryStart{refused(StartFailure::Kind::not_a_program, "not a valid desktop entry")};
    }
    if (entry->type == entries::Type::link)
        return DesktopEntryStart{start_detached(shortcut_opener(), {entry->url}), true};
    auto command = entries::command(trusted.file.get(), trusted.location);
    if (command.words.empty())
        return DesktopEntryStart{refused(StartFailure::Kind::not_a_program, "the desktop entry runs no program")};
    const std::string program = std::move(command.words.front());
    command.words.erase(command.words.begin());
    auto started = start_detached_in(command.working_directory, program, command.words);
    if (started) return DesktopEntryStart{std::move(started)};
    // Whose failure it is: the entry's program, not the entry.
    StartFailure failure = std::move(started).error();
    failure.detail = program + ": " + failure.detail;
    return DesktopEntryStart{Failure{std::move(failure)}};
}

std::vector<std::string> listed_kinds() {
    return {"desktop entries (.desktop)", "executable files", "shortcuts (.lnk, .url)", "programs (.exe)"};
}

}  // namespace zezo::platform
