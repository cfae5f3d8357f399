/*
 * Works out the Linux data and configuration folders from environment variables, falling back to
 * fixed places below HOME, and to nothing when HOME is unusable too. The folders are not checked
 * for existence or created.
 */
#include "platform/desktop.h"

#include <cstdlib>
#include <string_view>

#include "utf8.h"

namespace zezo::platform {

namespace {
// A variable counts when it is set, not empty, and valid text.
std::optional<std::string_view> text_variable(const char* name) {
    const char* value = std::getenv(name);
    // Rejecting empty text here is what lets the callers use front().
    if (!value || !*value || !utf8::is_valid(value)) return std::nullopt;
    return value;
}
}  // namespace

std::string shortcut_opener() { return "xdg-open"; }
std::string folder_opener() { return "xdg-open"; }

std::optional<std::filesystem::path> roaming_data_folder() {
    // Unlike the XDG variables, APPDATA is taken even when relative.
    if (const auto appdata = text_variable("APPDATA")) return std::filesystem::path(*appdata);
    return local_data_folder();
}

std::optional<std::filesystem::path> local_data_folder() {
    // The XDG base directory rules ignore a relative XDG_DATA_HOME.
    if (const auto xdg = text_variable("XDG_DATA_HOME"); xdg && xdg->front() == '/') return std::filesystem::path(*xdg);
    // With XDG_DATA_HOME=data and HOME=/home/u, the result is /home/u/.local/share.
    if (const auto home = text_variable("HOME")) return std::filesystem::path(*home) / ".local" / "share";
    return std::nullopt;
}

std::optional<std::filesystem::path> user_config_folder() {
    if (const auto xdg = text_variable("XDG_CONFIG_HOME"); xdg && xdg->front() == '/')
        return std::filesystem::path(*xdg);
    if (const auto home = text_variable("HOME")) return std::filesystem::path(*home) / ".config";
    return std::nullopt;
}

}  // namespace zezo::platform
