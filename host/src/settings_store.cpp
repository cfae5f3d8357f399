/*
 * Keeps the settings in memory behind one mutex and replaces them only after the login entry and
 * the file have both taken the new values. The constructor turns a problem with the file into a
 * notice that is handed out once; a read failure is also remembered and blocks later changes.
 */
#include "settings_store.h"

#include <utility>

#include "platform/file_names.h"
#include "utf8.h"

namespace zezo {

SettingsStore::SettingsStore(std::optional<std::filesystem::path> file, std::optional<std::filesystem::path> executable,
                             platform::LoginItem& login_item)
    : file_(std::move(file)), executable_(std::move(executable)), login_item_(login_item) {
    if (!file_) return;
    const auto loaded = load_settings(*file_);
    settings_ = loaded.settings;
    unread_ = loaded.read_failure;
    if (unread_)
        notice_ = "The settings file " + utf8::to_valid(platform::path_bytes(*file_)) + " could not be read (" +
                  *unread_ + "). The default settings are in use, and changes cannot be saved until it can be read.";
    if (loaded.file_was_bad)
        notice_ = "The settings file could not be read. It was kept as " +
                  utf8::to_valid(platform::path_bytes(bad_settings_path(*file_))) +
                  " and the default settings are in use.";
}

Settings SettingsStore::get() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

// Both callers already hold mutex_, which is not recursive, so it must not be locked here.
std::optional<std::string> SettingsStore::apply_login_item(bool start_at_login) {
    if (!start_at_login) return login_item_.disable();
    if (!executable_) return std::string("the program's own path is unknown");
    return login_item_.enable(*executable_);
}

std::variant<Settings, std::string> SettingsStore::set(const SettingsUpdate& update) {
    std::lock_guard lock(mutex_);
    const Settings wanted = update.applied_to(settings_);
    if (!file_) return std::string("Settings cannot be saved: there is no configuration folder.");
    // Saving would replace a file whose settings were never read.
    if (unread_) return "Settings cannot be saved: the settings file could not be read (" + *unread_ + ").";

    // The login entry is touched only when its switch changes; an update to runInBackground alone
    // leaves it as it is.
    const bool login_changes = wanted.start_at_login != settings_.start_at_login;
    if (login_changes) {
        if (auto failure = apply_login_item(wanted.start_at_login))
            return "The login entry could not be changed: " + *failure;
    }
    if (auto failure = save_settings(*file_, wanted)) {
        // settings_ still holds the old value, so this asks for the earlier state again: if the
        // switch went from off to on, the entry is disabled.
        if (login_changes) apply_login_item(settings_.start_at_login);
        return "Settings could not be saved: " + *failure;
    }
    // Comes last, so get() never returns a value that was not saved.
    settings_ = wanted;
    return settings_;
}

std::optional<std::string> SettingsStore::refresh_login_item() {
    std::lock_guard lock(mutex_);
    // With the switch off, an entry that exists is left alone, not removed.
    if (!settings_.start_at_login) return std::nullopt;
    return apply_login_item(true);
}

std::optional<std::string> SettingsStore::take_notice() {
    std::lock_guard lock(mutex_);
    return std::exchange(notice_, std::nullopt);
}

}  // namespace zezo
