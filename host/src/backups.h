#pragma once
// Automatic backups: a copy of each layout that the pad confirmed, kept in the
// application's data folder, the newest backups_kept of them.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "layout_files.h"
#include "platform/files.h"
#include "result.h"

namespace zezo {

inline constexpr std::size_t backups_kept = 20;

// The application's data folder, where the window's web view keeps the page's data:
// the programs without a window (the background program, the command line) find the
// backups there. Empty when the system has none.
std::filesystem::path app_data_folder();

// The backups' folder inside the application's data folder.
std::filesystem::path backup_folder(const std::filesystem::path& data_folder);

struct BackupEntry {
    std::string name;      // the file name, which is also how a backup is asked for
    std::string saved_at;  // UTC, as "2026-12-16T04:30:39.123Z"
    int bound_keys;        // keys of layers 0 to 8 with an App, Print or Combo action
};

// Writes the stored layout (the page's compact JSON, app names included) as a new
// backup named after `when`, creating the folder, then removes all but the
// backups_kept written last. A failure is its reason.
Result<void> write_backup(const std::filesystem::path& folder, std::string_view stored_layout,
                          std::chrono::system_clock::time_point when, platform::Files& files);

// The backups in the folder, the one written last first. Files that are not backups, or whose
// content is not a layout, are left out.
std::vector<BackupEntry> list_backups(const std::filesystem::path& folder, platform::Files& files);

// One backup's text. Only names of backups are taken, so a name cannot reach
// outside the folder.
Result<std::string> read_backup(const std::filesystem::path& folder, std::string_view name, platform::Files& files);

}  // namespace zezo
