#pragma once
// The desktop's own kinds of launcher, beside the .lnk, .url and .exe files that
// every system's listing offers. Linux desktops launch programs through desktop
// entries (.desktop files) and executable files; Windows has nothing beyond those
// three kinds.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/folder_entries.h"
#include "platform/process.h"

namespace zezo::platform {

// The name a file of the desktop's own kind is listed by, or nothing when the file is
// none (a desktop entry that is not valid, a file that the user may not execute).
// Asked only for files without one of the three common extensions.
std::optional<std::string> launcher_name(const FolderEntry& entry);

// Starts a desktop entry: an application's command line, without a shell, or a
// link's address through the opener; as desktops start launchers: only one below `shortcuts_folder` or an
// applications folder of the menus, or one whose file the user owns and has made
// executable; any other starts nothing. Nothing when the path is no desktop entry's,
// so that the caller starts it as a program; otherwise how the start went: an entry
// that is not trusted is not allowed, one that cannot be read or runs nothing is no
// program, and a link's start is the opener's.
struct DesktopEntryStart {
    Started outcome;
    bool by_opener = false;  // a link, handed to the opener
};
std::optional<DesktopEntryStart> launch_desktop_entry(const std::string& path,
                                                      const std::filesystem::path& shortcuts_folder);

// The kinds the listing offers on this system, as the page names them to the user:
// the desktop's own first, then "shortcuts (.lnk, .url)" and "programs (.exe)".
std::vector<std::string> listed_kinds();

}  // namespace zezo::platform
