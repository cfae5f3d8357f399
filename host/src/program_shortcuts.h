#pragma once
// Adding a program to the shortcuts folder: the programs installed for the user to
// choose from, and the shortcut put into the folder for the one chosen.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/installed_programs.h"
#include "result.h"
#include "shortcuts.h"

namespace zezo {

// The programs installed for the user, as the desktop's menu offers them (`scan`),
// sorted by lower-cased name like the folder's listing; or, when the scan has not
// ended within `limit`, a text saying so.
Result<std::vector<ShortcutEntry>> list_installed_programs(
    std::chrono::milliseconds limit,
    std::function<std::vector<platform::InstalledProgram>()> scan = platform::installed_programs);

// Puts a shortcut to the program into the shortcuts folder: a copy of a launcher file
// (.lnk, .url, a desktop entry), else a shortcut to the program itself (a symbolic
// link; on Windows a .lnk). A name already taken is never replaced: " (2)", " (3)"…
// go before the extension. A copy is written whole under a temporary name first, so a
// full disk leaves nothing behind. The new file's entry in the listing, or why there
// is none.
Result<ShortcutEntry> add_program(const std::string& program_path, platform::Files& files = platform::system_files());

}  // namespace zezo
