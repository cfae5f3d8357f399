/*
 * Recognises and starts the launchers of a Linux desktop: desktop entries and executable files.
 * Listing and launching share the same checks, a name ending in .desktop, a regular file, then a
 * parsed entry, so an entry that is not listed is not started either. Applications start through
 * GIO with a rebuilt environment, and links are passed to the shortcut opener.
 */
#include "platform/launchers.h"

#include <memory>
#include <string_view>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/desktop.h"
#include "platform/own_environment.h"
#include "platform/process.h"

namespace zezo::platform {

namespace {

namespace fs = std::filesystem;

constexpr const char* entry_group = G_KEY_FILE_DESKTOP_GROUP;

struct KeyFileRelease {
    void operator()(GKeyFile* file) const { g_key_file_unref(file); }
};
struct TextRelease {
    void operator()(gchar* text) const { g_free(text); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileRelease>;
using Text = std::unique_ptr<gchar, TextRelease>;

// Compares the ending without regard to ASCII case and wants at least one character before it:
// "a.DESKTOP" passes, ".desktop" alone does not.
bool is_desktop_entry_name(std::string_view name) {
    constexpr std::string_view suffix = ".desktop";
    if (name.size() <= suffix.size()) return false;
    const auto ending = name.substr(name.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (g_ascii_tolower(ending[i]) != suffix[i]) return false;
    return true;
}

enum class EntryType { application, link };

// What is left of an entry once it has passed the checks of read_desktop_entry; url stays empty
// for an application.
struct DesktopEntry {
    EntryType type;
    std::string name;  // in the user's language; empty when the entry has none
    std::string url;   // a link's address
};

// A desktop entry that the desktop would launch: the [Desktop Entry] group first, an
// application whose program exists (GIO checks TryExec and Exec as the menus do),
// or a link with an address.
std::optional<DesktopEntry> read_desktop_entry(const fs::path& path) {
    KeyFile file(g_key_file_new());
    if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr)) return std::nullopt;
    Text start_group(g_key_file_get_start_group(file.get()));
    // The start group is null for a file without groups, so it is tested before the comparison.
    if (!start_group.get() || std::string_view(start_group.get()) != entry_group) return std::nullopt;
    Text type(g_key_file_get_string(file.get(), entry_group, G_KEY_FILE_DESKTOP_KEY_TYPE, nullptr));
    if (!type.get()) return std::nullopt;

    DesktopEntry entry{};
    if (std::string_view(type.get()) == G_KEY_FILE_DESKTOP_TYPE_APPLICATION) {
        // Built only as a test: GIO returns null for an application it would not launch. The
        // object is released at once, and launch_application loads its own from the path.
        GDesktopAppInfo* info = g_desktop_app_info_new_from_keyfile(file.get());
        if (!info) return std::nullopt;
        g_object_unref(info);
        entry.type = EntryType::application;
    } else if (std::string_view(type.get()) == G_KEY_FILE_DESKTOP_TYPE_LINK) {
        Text url(g_key_file_get_string(file.get(), entry_group, G_KEY_FILE_DESKTOP_KEY_URL, nullptr));
        if (!url.get() || !*url.get()) return std::nullopt;
        entry.type = EntryType::link;
        entry.url = url.get();
    } else {
        return std::nullopt;
    }
    // Matches the user's locale as lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER,
    // lang, then the plain key.
    Text name(g_key_file_get_locale_string(file.get(), entry_group, G_KEY_FILE_DESKTOP_KEY_NAME, nullptr, nullptr));
    // A missing name does not reject the entry; launcher_name then falls back to the file name.
    if (name.get()) entry.name = name.get();
    return entry;
}

// Links followed. Only a regular file is read: a pipe would block the listing.
bool is_plain_file(const fs::path& path) {
    struct stat facts {};
    return ::stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode);
}

// The programs see the environment as this process found it, as those started
// directly do.
GAppLaunchContext* launch_context() {
    GAppLaunchContext* context = g_app_launch_context_new();
    gchar** current = g_get_environ();
    // The context starts from this process's environment and changes it, so every current name is
    // first unset and the wanted entries are set afterwards. If the process has A=1 and B=2 and
    // programs should get A=0, both go and only A=0 comes back; without this loop B would leak
    // through.
    for (gchar** entry = current; *entry; ++entry) {
        const std::string_view text(*entry);
        const std::string name(text.substr(0, text.find('=')));
        g_app_launch_context_unsetenv(context, name.c_str());
    }
    g_strfreev(current);
    for (const auto& entry : environment_for_programs()) {
        // Splits at the first equals sign, so "A=b=c" sets A to "b=c".
        const auto equals = entry.find('=');
        if (equals == std::string::npos) continue;
        g_app_launch_context_setenv(context, entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str());
    }
    return context;
}

void launch_application(const std::string& path) {
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.c_str());
    // The file may have changed or gone since it was checked, in which case nothing is started.
    if (!info) return;
    GAppLaunchContext* context = launch_context();
    // No files are passed and the error is not collected: the caller learns nothing of a failed
    // launch.
    g_app_info_launch(G_APP_INFO(info), nullptr, context, nullptr);
    g_object_unref(context);
    g_object_unref(info);
}

}  // namespace

std::optional<std::string> launcher_name(const fs::path& path) {
    const std::string file_name = path.filename().string();
    // Comes before both kinds of check, because folders usually carry the execute permission too
    // and would pass the access test below.
    if (!is_plain_file(path)) return std::nullopt;
    if (!is_desktop_entry_name(file_name)) {
        if (::access(path.c_str(), X_OK) != 0) return std::nullopt;
        return file_name;
    }
    auto entry = read_desktop_entry(path);
    if (!entry) return std::nullopt;
    if (!entry->name.empty()) return std::move(entry->name);
    // Cuts by length, so the ending may be in any case: "Editor.DESKTOP" has 14 characters, 8 are
    // dropped and "Editor" remains.
    return file_name.substr(0, file_name.size() - std::string_view(".desktop").size());
}

bool launch_desktop_entry(const std::string& path) {
    if (!is_desktop_entry_name(fs::path(path).filename().string())) return false;
    const auto entry = is_plain_file(path) ? read_desktop_entry(path) : std::nullopt;
    // The name is a desktop entry's though its content is unusable. True keeps the caller from
    // running the file as a program.
    if (!entry) return true;
    if (entry->type == EntryType::application)
        launch_application(path);
    else
        start_detached(shortcut_opener(), {entry->url});
    return true;
}

std::vector<std::string> listed_kinds() {
    return {"desktop entries (.desktop)", "executable files", "shortcuts (.lnk, .url)", "programs (.exe)"};
}

}  // namespace zezo::platform
