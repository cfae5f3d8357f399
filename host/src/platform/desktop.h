#pragma once
// What the desktop offers: where per-user application data roams and where the
// user's configuration lives, and which program opens shortcuts and folders.
// Windows uses APPDATA and "explorer.exe" / "explorer"; other desktops the XDG
// folders and xdg-open.

#include <filesystem>
#include <optional>
#include <string_view>

namespace zezo::platform {

#ifdef _WIN32
inline constexpr std::string_view shortcut_opener = "explorer.exe";
inline constexpr std::string_view folder_opener = "explorer";
#else
inline constexpr std::string_view shortcut_opener = "xdg-open";
inline constexpr std::string_view folder_opener = "xdg-open";
#endif

// The roaming application-data folder: APPDATA when it is set to valid text; else,
// off Windows, $XDG_DATA_HOME or ~/.local/share. Nothing when none can be had.
std::optional<std::filesystem::path> roaming_data_folder();

// The user's configuration folder: on Windows APPDATA; elsewhere $XDG_CONFIG_HOME
// when it is an absolute path, else ~/.config. Nothing when none can be had.
std::optional<std::filesystem::path> user_config_folder();

}  // namespace zezo::platform
