#pragma once
// The platform's own file dialogs for exporting and importing layouts and for
// choosing a program. Modal over the window; run on the UI thread.

#include <filesystem>
#include <optional>
#include <string_view>

namespace zezo::shell {

// The save dialog, offering `suggested_name`; asks before replacing a file.
std::optional<std::filesystem::path> choose_save_path(std::string_view suggested_name);

// The open dialog for one existing file.
std::optional<std::filesystem::path> choose_open_path();

// The open dialog for a program, launcher or shortcut to add to the shortcuts folder.
std::optional<std::filesystem::path> choose_program_path();

}  // namespace zezo::shell
