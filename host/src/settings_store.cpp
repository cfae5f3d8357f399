#include "settings_store.h"

#include <utility>

#include "i18n/translation.h"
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
    // TRANSLATORS: {file} is the settings file's path, {reason} the system's words.
    if (unread_)
        notice_ = format(_("The settings file {file} could not be read ({reason}). The default settings are in use, "
                           "and changes cannot be saved until it can be read."),
                         {{"file", utf8::to_valid(platform::path_bytes(*file_))}, {"reason", *unread_}});
    // TRANSLATORS: {file} is the path the unreadable settings file was moved to.
    if (loaded.file_was_bad)
        notice_ = format(_("The settings file could not be read. It was kept as {file} and the default settings are "
                           "in use."),
                         {{"file", utf8::to_valid(platform::path_bytes(bad_settings_path(*file_)))}});
}

Settings SettingsStore::get() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

Result<void> SettingsStore::apply_login_item(bool start_at_login) {
    if (!start_at_login) return login_item_.disable();
    if (!executable_) return Failure{_("the program's own path is unknown")};
    return login_item_.enable(*executable_);
}

Result<Settings> SettingsStore::set(const SettingsUpdate& update) {
    std::lock_guard lock(mutex_);
    const Settings wanted = update.applied_to(settings_);
    if (!file_) return Failure{_("Settings cannot be saved: there is no configuration folder.")};
    // Saving would replace a file whose settings were never read.
    if (unread_)
        return Failure{format(_("Settings cannot be saved: the settings file could not be read ({reason})."),
                              {{"reason", *unread_}})};

    const bool login_changes = wanted.start_at_login != settings_.start_at_login;
    if (login_changes) {
        if (auto changed = apply_login_item(wanted.start_at_login); !changed)
            return Failure{format(_("The login entry could not be changed: {reason}"), {{"reason", changed.error()}})};
    }
    if (auto saved = save_settings(*file_, wanted); !saved) {
        std::string reason = format(_("Settings could not be saved: {reason}"), {{"reason", saved.error()}});
        // The entry was changed for settings that are not kept: it goes back, or the
        // user hears that it stays changed.
        if (login_changes) {
            if (auto restored = apply_login_item(settings_.start_at_login); !restored)
                reason += " " + format(_("The login entry was changed, and could not be changed back: {reason}"),
                                       {{"reason", restored.error()}});
        }
        return Failure{std::move(reason)};
    }
    settings_ = wanted;
    return settings_;
}

Result<void> SettingsStore::refresh_login_item() {
    std::lock_guard lock(mutex_);
    if (!settings_.start_at_login) return {};
    return apply_login_item(true);
}

std::optional<std::string> SettingsStore::take_notice() {
    std::lock_guard lock(mutex_);
    return std::exchange(notice_, std::nullopt);
}

}  // namespace zezo
