#pragma once
// The programs installed for the user, as the desktop's menu offers them (Linux: the
// application entries of the XDG folders that a menu would show, read as GLib key files;
// Windows: the shortcuts in the Start menu's Programs folders, the user's and all
// users'), and how a shortcut to a program that is no launcher file is made.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "result.h"

namespace zezo::platform {

struct InstalledProgram {
    std::string name;            // as the menu shows it
    std::filesystem::path path;  // the launcher file: a desktop entry, a .lnk
};

// In no particular order.
std::vector<InstalledProgram> installed_programs();

// The file name of a shortcut to `program`: the program's own name where the shortcut
// is a symbolic link (Linux), else its name with ".lnk" (Windows).
std::string program_shortcut_file_name(const std::filesystem::path& program);

// Makes `shortcut` a shortcut to `program`, never replacing anything at that path
// (a failure whose name is `taken` when something is there already).
Result<void, NamingFailure> make_program_shortcut(const std::filesystem::path& program,
                                                  const std::filesystem::path& shortcut);

}  // namespace zezo::platform
