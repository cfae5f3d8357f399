#pragma once
// Adding a program to the shortcuts folder: the programs installed for the user to
// choose from, and the shortcut put into the folder for the one chosen.

#include <string>
#include <variant>
#include <vector>

#include "shortcuts.h"

namespace zezo {

// The programs installed for the user, as the desktop's menu offers them, sorted by
// lower-cased name like the folder's listing.
std::vector<ShortcutEntry> list_installed_programs();

// Puts a shortcut to the program into the shortcuts folder: a copy of a launcher file
// (.lnk, .url, a desktop entry), else a shortcut to the program itself (a symbolic
// link; on Windows a .lnk). A name already taken is never replaced: " (2)", " (3)"…
// go before the extension. The new file's entry in the listing, or why there is none.
std::variant<ShortcutEntry, std::string> add_program(const std::string& program_path);

}  // namespace zezo
