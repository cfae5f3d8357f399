#pragma once
// The program's own settings: three switches, kept in a small JSON file in the user's
// configuration folder ({"runInBackground": false, "startAtLogin": false,
// "notifyFailedLaunches": true}).

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/atomic_file.h"
#include "result.h"

namespace zezo {

struct Settings {
    bool run_in_background = false;
    bool start_at_login = false;
    // A desktop notification when a key starts nothing while only the background program runs.
    bool notify_failed_launches = true;

    bool operator==(const Settings&) const = default;
};

// <configuration folder>/com.brenvik.zezo/settings.json; nothing when the user has
// no configuration folder.
std::optional<std::filesystem::path> settings_file_path();

// Where a file whose content is bad is kept: the same name plus ".bad".
std::filesystem::path bad_settings_path(const std::filesystem::path& file);

struct LoadedSettings {
    Settings settings;
    // The file was there but malformed, or no file: the defaults are in use and it
    // was moved to bad_settings_path (replacing an older bad copy), so that saving
    // never overwrites it.
    bool file_was_bad = false;
    // The file is there but could not be read (no permission, an I/O error): the
    // defaults are in use, the file is left where it is, and this is the reason.
    std::optional<std::string> read_failure;
};

// A missing file gives the defaults. A file that is not a JSON object, or that
// gives a known key a value other than a boolean, is bad. Unknown keys are ignored;
// a known key left out keeps its default.
LoadedSettings load_settings(const std::filesystem::path& file);

// Writes the file atomically (see replace_file_atomically); a failure is its description.
Result<void> save_settings(const std::filesystem::path& file, const Settings& settings,
                           const platform::BeforeReplace& before_replace = {});

// {"runInBackground": ..., "startAtLogin": ..., "notifyFailedLaunches": ...}, in that order.
nlohmann::ordered_json settings_json(const Settings& settings);

// A change to some of the settings; what it leaves out stays as it is.
struct SettingsUpdate {
    std::optional<bool> run_in_background;
    std::optional<bool> start_at_login;
    std::optional<bool> notify_failed_launches;

    Settings applied_to(Settings settings) const;
};

// `update` must be an object whose keys are all known and whose values are
// booleans; otherwise the reason, in words.
Result<SettingsUpdate> parse_settings_update(const nlohmann::json& update);

}  // namespace zezo
