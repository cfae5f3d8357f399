#include "shortcuts.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "platform/desktop.h"
#include "platform/file_names.h"
#include "platform/folder_entries.h"
#include "platform/launchers.h"
#include "platform/process.h"
#include "unicode_case.h"
#include "utf8.h"

namespace zezo {

namespace fs = std::filesystem;

namespace {

std::string as_text(const fs::path& path) { return utf8::to_valid(platform::path_bytes(path)); }

// The name the listing offers a file by, or nothing. The name is checked first; the
// file's type comes from the folder listing itself, and only a link (or a file
// system that does not say) costs a look at the file. A file without one of the
// common extensions may still be one of the desktop's own launchers.
std::optional<std::string> listed_name(const platform::FolderEntry& item) {
    const std::string_view file_name = item.name();
    // The dot is ASCII: the name is valid text exactly when stem and extension are.
    if (!utf8::is_valid(file_name)) return std::nullopt;
    const auto dot = file_name.rfind('.');
    const bool has_extension = dot != std::string_view::npos && dot != 0;
    if (has_extension) {
        const auto lowered = to_lower(file_name.substr(dot + 1));
        if (lowered == "lnk" || lowered == "exe" || lowered == "url") {
            if (!item.is_regular_file()) return std::nullopt;
            return std::string(file_name.substr(0, dot));
        }
    }
    return platform::launcher_name(item);
}

std::optional<std::vector<ShortcutEntry>> list_folder(const fs::path& folder) {
    // Each entry's path is `folder / name`: this text with the (valid) name after it.
    const std::string folder_text = as_text(folder / "");
    std::vector<ShortcutEntry> found;
    const bool listed = platform::list_folder_entries(folder, [&](const platform::FolderEntry& item) {
        if (auto name = listed_name(item)) found.push_back({std::move(*name), folder_text + std::string(item.name())});
    });
    if (!listed) return std::nullopt;
    return found;
}

// Where the folder is, whether or not it exists.
fs::path folder_location() { return platform::roaming_data_folder().value_or(".") / "tolvane" / "shortcuts"; }

bool ends_with_shortcut_suffix(const std::string& path) {
    const auto lowered = to_lower(path);
    return lowered.ends_with(".lnk") || lowered.ends_with(".url");
}

}  // namespace

fs::path shortcuts_folder_path() {
    fs::path folder = folder_location();
    std::error_code error;
    if (!fs::exists(folder, error)) fs::create_directories(folder, error);
    return folder;
}

void sort_by_lower_name(std::vector<ShortcutEntry>& entries) {
    std::vector<std::string> keys;
    keys.reserve(entries.size());
    for (const auto& entry : entries) keys.push_back(to_lower(entry.name));
    // Sorts positions rather than the entries, so that each entry moves once.
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // std::string compares bytes as unsigned: UTF-8 byte order.
    std::stable_sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<ShortcutEntry> sorted;
    sorted.reserve(entries.size());
    for (const std::size_t i : order) sorted.push_back(std::move(entries[i]));
    entries = std::move(sorted);
}

std::optional<ShortcutEntry> listed_entry(const fs::path& path) {
    std::optional<ShortcutEntry> entry;
    platform::visit_folder_entry(path, [&](const platform::FolderEntry& item) {
        if (auto name = listed_name(item)) entry = ShortcutEntry{std::move(*name), as_text(path)};
    });
    return entry;
}

std::string get_shortcuts_folder() { return as_text(shortcuts_folder_path()); }

void open_shortcuts_folder() {
    // Nobody is told: the command reports nothing of its own.
    static_cast<void>(
        platform::start_detached(platform::folder_opener(), {platform::path_bytes(shortcuts_folder_path())}));
}

std::vector<ShortcutEntry> scan_shortcuts_folder() {
    auto entries = list_folder(shortcuts_folder_path());
    if (!entries) entries = list_folder(".");
    if (!entries) return {};
    sort_by_lower_name(*entries);
    return std::move(*entries);
}

namespace {

LaunchOutcome launch_outcome(const platform::Started& start, bool by_opener) {
    using Kind = platform::StartFailure::Kind;
    using Result = LaunchOutcome::Result;
    if (start) return {Result::started, *start, {}};
    const auto& failure = start.error();
    if (by_opener) return {Result::opener_failed, 0, failure.detail};
    switch (failure.kind) {
    case Kind::not_found: return {Result::not_found, 0, failure.detail};
    case Kind::not_allowed: return {Result::not_allowed, 0, failure.detail};
    case Kind::not_a_program: return {Result::not_a_program, 0, failure.detail};
    case Kind::other: break;
    }
    return {Result::could_not_start, 0, failure.detail};
}

}  // namespace

LaunchOutcome start_app(const std::string& app_path) {
    if (app_path.empty()) return {};
    if (ends_with_shortcut_suffix(app_path))
        return launch_outcome(platform::start_detached(platform::shortcut_opener(), {app_path}), true);
    if (auto entry = platform::launch_desktop_entry(app_path, folder_location()))
        return launch_outcome(entry->outcome, entry->by_opener);
    return launch_outcome(platform::start_detached(app_path, {}), false);
}

void launch_app(const std::string& app_path) { static_cast<void>(start_app(app_path)); }

}  // namespace zezo
