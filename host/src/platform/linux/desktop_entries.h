#pragma once
// Desktop entries (.desktop files) read as GLib key files, for the shortcuts folder's
// listing, the pad's launches and the installed programs alike. GIO's desktop entry
// types are never made from them: creating one scans every applications folder
// first, endlessly where a link leads back up the tree (a -> .), so an entry is
// checked and its command line built here.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glib.h>

namespace zezo::platform::desktop_entries {

struct KeyFileRelease {
    void operator()(GKeyFile* file) const { g_key_file_unref(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileRelease>;

// The folders of application entries, the user's first ($XDG_DATA_HOME's, then
// those of $XDG_DATA_DIRS), read afresh (GLib keeps the first values it saw);
// relative ones do not count.
std::vector<std::filesystem::path> application_folders();

// The key file at `path` or in `text`; nothing when it is no key file.
KeyFile load_file(const std::filesystem::path& path);
KeyFile load_text(std::string_view text);

enum class Type { application, link };

struct Entry {
    Type type;
    std::string name;  // in the user's language; empty when the entry has none
    std::string url;   // a link's address
    bool has_command;  // an application with an Exec line
};

// The entry, when the desktop would launch it: the [Desktop Entry] group first, an
// application whose TryExec and Exec programs are found as the menus look for them,
// or a link with an address.
std::optional<Entry> read(GKeyFile* file);

// Whether a menu shows the entry: neither Hidden nor NoDisplay, and meant for the
// desktops of $XDG_CURRENT_DESKTOP (OnlyShowIn, NotShowIn).
bool shown_in_menus(GKeyFile* file);

// The program an application entry names (TryExec, else Exec's first word) when it
// cannot be found: why read() left the entry out, if that is why.
std::optional<std::string> missing_program(GKeyFile* file);

// What an application entry starts without files: its Exec line with the field
// codes expanded (%i, %c, %k; the file and URL codes and the deprecated ones dropped;
// %% a percent sign), split into words as desktop entries quote them, in a
// terminal when it asks for one, and in its Path folder when it names one.
// `location` is the entry's file, for %k. No words when there is nothing to run.
struct Command {
    std::vector<std::string> words;           // the program, then its arguments
    std::filesystem::path working_directory;  // empty: ours
};
Command command(GKeyFile* file, const std::filesystem::path& location);

}  // namespace zezo::platform::desktop_entries
