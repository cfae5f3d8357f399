#pragma once
// The shortcuts folder: where it is, what it offers, and starting what it holds.
// No state; every call looks at the disk afresh, from any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace zezo {

struct ShortcutEntry {
    std::string name;  // file name without its extension, as on disk
    std::string path;  // full path
};

// <roaming data folder>/tolvane/shortcuts, created when nothing exists there yet.
// A folder that cannot be created is not an error: the path is returned anyway.
std::filesystem::path shortcuts_folder_path();

// The folder path as text (invalid parts become U+FFFD).
std::string get_shortcuts_folder();

// Shows the folder in the file manager.
void open_shortcuts_folder();

// The .lnk, .url and .exe files of the folder (any case) and the desktop's own
// launchers (on Linux: valid desktop entries, named by their Name in the user's
// language, and executable files), sorted by lower-cased name; the working
// directory's when the folder cannot be listed, else none.
std::vector<ShortcutEntry> scan_shortcuts_folder();

// The listing's entry for one file, or nothing when the listing would leave it out.
std::optional<ShortcutEntry> listed_entry(const std::filesystem::path& path);

// Sorted by lower-cased name, as the listing is; equal names keep their order.
void sort_by_lower_name(std::vector<ShortcutEntry>& entries);

// How a launch went, as the activity tells it: started (the process id; for a
// shortcut the opener's), or why not.
struct LaunchOutcome {
    enum class Result {
        started,
        not_found,
        not_allowed,
        not_a_program,
        opener_failed,
        could_not_start,   // any other refusal of the system (no memory, too many processes)
        nothing_to_start,  // an empty path
    };
    Result result = Result::nothing_to_start;
    std::int64_t process_id = 0;  // when started
    std::string detail;           // the system's words, when not started
};

// Starts the program at the path, or opens it with the desktop's opener when it
// ends in .lnk or .url (any case); a desktop entry goes to the desktop's launcher.
// Never waits for the program, never throws; an empty path starts nothing.
LaunchOutcome start_app(const std::string& app_path);

// The same, for callers that are never told how it went: a failed start does nothing.
void launch_app(const std::string& app_path);

}  // namespace zezo
