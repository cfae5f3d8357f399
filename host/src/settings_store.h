#pragma once
// The settings while the program runs: what the file said at start, changed only
// through set(), which also keeps the login entry in step. Safe from any thread.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "platform/login_item.h"
#include "result.h"
#include "settings.h"

namespace zezo {

class SettingsStore {
public:
    // Loads `file` (see load_settings); without a file the defaults hold and set()
    // fails. `executable` is what the login entry starts.
    SettingsStore(std::optional<std::filesystem::path> file, std::optional<std::filesystem::path> executable,
                  platform::LoginItem& login_item);

    Settings get() const;

    // Applies an update: the login entry first, then the file. On a failure, its
    // description; the settings, the file and the login entry stay as they were (a
    // login entry that cannot be changed back is said in the description).
    // Refused while the file could not be read at start: it is never overwritten.
    Result<Settings> set(const SettingsUpdate& update);

    // With start at login on, rewrites the login entry when it no longer starts this
    // executable (the program has moved) or is gone. A failure is its description.
    Result<void> refresh_login_item();

    // Once, when the file was bad or could not be read at start: a text for the
    // user that says so.
    std::optional<std::string> take_notice();

private:
    Result<void> apply_login_item(bool start_at_login);

    mutable std::mutex mutex_;
    std::optional<std::filesystem::path> file_;
    std::optional<std::filesystem::path> executable_;
    platform::LoginItem& login_item_;
    Settings settings_;
    std::optional<std::string> notice_;
    std::optional<std::string> unread_;  // why the settings file could not be read
};

}  // namespace zezo
