#pragma once
// What the desktop offers: where per-user application data roams and where the
// user's configuration lives, and which program opens shortcuts and shows folders.
// Windows uses APPDATA and the Windows folder's explorer.exe; other desktops the
// XDG folders and xdg-open.

#include <filesystem>
#include <optional>
#include <string>

namespace zezo::platform {

// The program that opens a shortcut (.lnk, .url) given as its one argument.
std::string shortcut_opener();
// The program that shows a folder given as its one argument.
std::string folder_opener();

// The roaming application-data folder: APPDATA when it is set to valid text; else
// the system's own (Windows: the known folder RoamingAppData; elsewhere
// $XDG_DATA_HOME or ~/.local/share). Nothing when none can be had.
std::optional<std::filesystem::path> roaming_data_folder();

// The per-user application-data folder of this computer (Windows: the known folder
// LocalAppData; elsewhere $XDG_DATA_HOME or ~/.local/share). Nothing when none can be had.
std::optional<std::filesystem::path> local_data_folder();

// The user's configuration folder: on Windows APPDATA; elsewhere $XDG_CONFIG_HOME
// when it is an absolute path, else ~/.config. Nothing when none can be had.
std::optional<std::filesystem::path> user_config_folder();

}  // namespace zezo::platform
