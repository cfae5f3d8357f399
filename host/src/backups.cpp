#include "backups.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "bounded_json.h"
#include "i18n/translation.h"
#include "platform/atomic_file.h"
#include "platform/desktop.h"
#include "platform/file_names.h"

namespace zezo {

namespace {

// "layout-2026-12-16T04-30-39.123Z.json": sorts by time, and carries no colon, which
// some file systems refuse.
constexpr std::string_view name_prefix = "layout-";
constexpr std::string_view name_suffix = "Z.json";
constexpr std::string_view name_pattern = "dddd-dd-ddTdd-dd-dd.ddd";

bool is_backup_name(std::string_view name) {
    if (name.size() != name_prefix.size() + name_pattern.size() + name_suffix.size() ||
        !name.starts_with(name_prefix) || !name.ends_with(name_suffix))
        return false;
    const auto stamp = name.substr(name_prefix.size(), name_pattern.size());
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        const bool digit = stamp[i] >= '0' && stamp[i] <= '9';
        if (name_pattern[i] == 'd' ? !digit : stamp[i] != name_pattern[i]) return false;
    }
    return true;
}

std::string backup_name(std::chrono::system_clock::time_point when) {
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    char stamp[80];  // room for any int, so the compiler can see nothing is cut
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d-%02d-%02d.%03d", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis % 1000));
    return std::string(name_prefix) + stamp + std::string(name_suffix);
}

// "2026-12-16T04-30-39.123" in a name becomes "2026-12-16T04:30:39.123Z".
std::string saved_at(std::string_view name) {
    std::string stamp(name.substr(name_prefix.size(), name_pattern.size()));
    stamp[13] = ':';
    stamp[16] = ':';
    return stamp + "Z";
}

// The backups' names in the order they were written, oldest first. The clock in a
// name can be wrong (a machine that once thought it was 2099), so the order is kept
// in a file of its own; backups it does not list (from before it existed) count as
// older than those it lists, by their names.
constexpr std::string_view order_name = "order";
constexpr std::size_t largest_order_file = std::size_t{64} * 1024;

std::vector<std::string> names_in_writing_order(const std::filesystem::path& folder, platform::Files& files) {
    std::vector<std::string> present;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        auto name = platform::path_bytes(it->path().filename());
        if (is_backup_name(name)) present.push_back(std::move(name));
    }
    std::sort(present.begin(), present.end());

    std::vector<std::string> listed;
    const auto order = files.read(folder / std::string(order_name), largest_order_file);
    std::istringstream lines(order ? *order : std::string());
    for (std::string name; std::getline(lines, name);) {
        const auto found = std::lower_bound(present.begin(), present.end(), name);
        if (found == present.end() || *found != name) continue;  // removed by hand, or listed twice
        present.erase(found);
        listed.push_back(std::move(name));
    }
    present.insert(present.end(), listed.begin(), listed.end());
    return present;
}

std::string order_text(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += name + "\n";
    return text;
}

std::optional<int> count_bound_keys(const std::string& text) {
    const auto layout = parse_bounded_json(text);
    if (!layout.is_object()) return std::nullopt;
    int bound = 0;
    for (char layer = '0'; layer <= '8'; ++layer) {
        const auto keys = layout.find(std::string(1, layer));
        if (keys == layout.end() || !keys->is_object()) continue;
        for (char key = '0'; key <= '8'; ++key) {
            const auto entry = keys->find(std::string(1, key));
            if (entry == keys->end() || !entry->is_object()) continue;
            const auto type = entry->find("type");
            if (type != entry->end() && type->is_string() && (*type == "app" || *type == "print" || *type == "combo"))
                ++bound;
        }
    }
    return bound;
}

}  // namespace

std::filesystem::path app_data_folder() {
    const auto folder = platform::local_data_folder();
    return folder ? *folder / "com.brenvik.zezo" : std::filesystem::path();
}

std::filesystem::path backup_folder(const std::filesystem::path& data_folder) { return data_folder / "backups"; }

Result<void> write_backup(const std::filesystem::path& folder, std::string_view stored_layout,
                          std::chrono::system_clock::time_point when, platform::Files& files) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return Failure{error.message()};
    // Print texts may hold secrets: the folder (also one made by an older version) and
    // the backups are the user's alone.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    if (error) return Failure{error.message()};
    // Two uploads confirmed within one millisecond still get a file each.
    auto path = folder / backup_name(when);
    while (std::filesystem::exists(path, error)) {
        when += std::chrono::milliseconds(1);
        path = folder / backup_name(when);
    }
    const auto name = platform::path_bytes(path.filename());
    auto names = names_in_writing_order(folder, files);
    if (auto written = platform::replace_file_atomically(path, stored_layout, platform::MissingFolders::fail, files, {},
                                                         platform::Access::owner_only);
        !written)
        return written;

    names.push_back(name);
    const auto pruned = names.size() > backups_kept ? names.size() - backups_kept : 0;
    const std::vector<std::string> kept(names.begin() + static_cast<std::ptrdiff_t>(pruned), names.end());
    // Without the order on disk nothing is removed: the next write finds it out again.
    if (auto written =
            platform::replace_file_atomically(folder / std::string(order_name), order_text(kept),
                                              platform::MissingFolders::fail, files, {}, platform::Access::owner_only);
        !written)
        return written;
    for (std::size_t i = 0; i < pruned; ++i) files.remove(folder / names[i]);
    return {};
}

std::vector<BackupEntry> list_backups(const std::filesystem::path& folder, platform::Files& files) {
    std::vector<BackupEntry> backups;
    auto names = names_in_writing_order(folder, files);
    std::reverse(names.begin(), names.end());
    for (const auto& name : names) {
        const auto read = read_layout_file(folder / name, files);
        if (!read) continue;
        if (const auto bound = count_bound_keys(*read)) backups.push_back({name, saved_at(name), *bound});
    }
    return backups;
}

Result<std::string> read_backup(const std::filesystem::path& folder, std::string_view name, platform::Files& files) {
    if (!is_backup_name(name))
        return Failure{format(_("There is no backup named \"{name}\""), {{"name", std::string(name)}})};
    return read_layout_file(folder / std::string(name), files);
}

}  // namespace zezo
