#pragma once
// The platform's own file dialogs for exporting and importing layouts. Modal over
// the window; run on the UI thread.

#include <filesystem>
#include <optional>
#include <string_view>

namespace zezo::shell {

// The save dialog, offering `suggested_name`; asks before replacing a file.
std::optional<std::filesystem::path> choose_save_path(std::string_view suggested_name);

// The open dialog for one existing file.
std::optional<std::filesystem::path> choose_open_path();

}  // namespace zezo::shell
