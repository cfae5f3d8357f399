#include "settings.h"

#include <array>
#include <system_error>
#include <utility>

#include "bounded_json.h"
#include "json_kind.h"
#include "platform/desktop.h"

namespace zezo {

namespace fs = std::filesystem;

namespace {

struct Key {
    const char* name;
    bool Settings::*value;
    std::optional<bool> SettingsUpdate::*change;
};

constexpr std::array keys{
    Key{"runInBackground", &Settings::run_in_background, &SettingsUpdate::run_in_background},
    Key{"startAtLogin", &Settings::start_at_login, &SettingsUpdate::start_at_login},
    Key{"notifyFailedLaunches", &Settings::notify_failed_launches, &SettingsUpdate::notify_failed_launches},
};

const Key* find_key(std::string_view name) {
    for (const auto& key : keys)
        if (name == key.name) return &key;
    return nullptr;
}

// Two booleans fit in far less; anything larger is not ours.
constexpr std::uintmax_t largest_settings_file = std::uintmax_t{64} * 1024;

// The file's text; nothing when it is no settings file at all (a folder, or far too
// large); the system's reason when it cannot be read.
Result<std::optional<std::string>> read_small_file(const fs::path& file) {
    std::error_code error;
    const bool regular = fs::is_regular_file(file, error);
    if (error) return Failure{error.message()};
    if (!regular) return std::optional<std::string>();
    auto read = platform::system_files().read(file, largest_settings_file);
    if (!read) return Failure{std::move(read).error()};
    if (read->size() > largest_settings_file) return std::optional<std::string>();
    return std::optional<std::string>(std::move(read).value());
}

std::optional<Settings> parse_settings(const std::string& text) {
    const auto document = parse_bounded_json(text);
    if (!document.is_object()) return std::nullopt;  // also what a parse error gives
    Settings settings;
    for (const auto& key : keys) {
        const auto found = document.find(key.name);
        if (found == document.end()) continue;
        if (!found->is_boolean()) return std::nullopt;
        settings.*key.value = found->get<bool>();
    }
    return settings;
}

}  // namespace

std::optional<fs::path> settings_file_path() {
    const auto folder = platform::user_config_folder();
    if (!folder) return std::nullopt;
    return *folder / "com.brenvik.zezo" / "settings.json";
}

fs::path bad_settings_path(const fs::path& file) {
    auto bad = file;
    bad += ".bad";
    return bad;
}

LoadedSettings load_settings(const fs::path& file) {
    std::error_code error;
    if (!fs::exists(fs::symlink_status(file, error))) return {};
    const auto read = read_small_file(file);
    if (!read) return {Settings{}, false, read.error()};
    const auto& text = *read;
    if (auto settings = text ? parse_settings(*text) : std::nullopt) return {*settings, false, std::nullopt};
    fs::rename(file, bad_settings_path(file), error);
    return {Settings{}, true, std::nullopt};
}

Result<void> save_settings(const fs::path& file, const Settings& settings,
                           const platform::BeforeReplace& before_replace) {
    return platform::replace_file_atomically(file, settings_json(settings).dump(2) + "\n",
                                             platform::MissingFolders::create, platform::system_files(),
                                             before_replace);
}

nlohmann::ordered_json settings_json(const Settings& settings) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const auto& key : keys) json[key.name] = settings.*key.value;
    return json;
}

Settings SettingsUpdate::applied_to(Settings settings) const {
    for (const auto& key : keys)
        if (const auto& change = this->*key.change) settings.*key.value = *change;
    return settings;
}

Result<SettingsUpdate> parse_settings_update(const nlohmann::json& update) {
    if (!update.is_object()) return Failure{"expected an object, found " + std::string(json_kind(update))};
    SettingsUpdate result;
    for (const auto& [name, value] : update.items()) {
        const Key* key = find_key(name);
        if (!key) return Failure{"unknown setting `" + name + "`"};
        if (!value.is_boolean())
            return Failure{"`" + name + "` must be a boolean, found " + std::string(json_kind(value))};
        result.*key->change = value.get<bool>();
    }
    return result;
}

}  // namespace zezo
