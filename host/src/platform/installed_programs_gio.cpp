/*
 * Lists the applications that GIO would show in a menu, and makes program shortcuts as symbolic
 * links.
 */
#include "platform/installed_programs.h"

#include <cerrno>
#include <system_error>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

namespace zezo::platform {

std::vector<InstalledProgram> installed_programs() {
    std::vector<InstalledProgram> found;
    GList* all = g_app_info_get_all();
    for (GList* item = all; item; item = item->next) {
        auto* info = static_cast<GAppInfo*>(item->data);
        if (!g_app_info_should_show(info) || !G_IS_DESKTOP_APP_INFO(info)) continue;
        const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info));
        // An entry that was not loaded from a file has no filename and cannot be offered as a
        // launcher.
        if (!file) continue;
        found.push_back({g_app_info_get_name(info), file});
    }
    // The names and paths were copied into the result above, so the entries that own the originals
    // can go.
    g_list_free_full(all, g_object_unref);
    return found;
}

std::string program_shortcut_file_name(const std::filesystem::path& program) { return program.filename().string(); }

std::optional<ShortcutFailure> make_program_shortcut(const std::filesystem::path& program,
                                                     const std::filesystem::path& shortcut) {
    if (::symlink(program.c_str(), shortcut.c_str()) == 0) return std::nullopt;
    // symlink fails rather than replace an existing path. errno is saved at once because building
    // the message may change it.
    const int error = errno;
    return ShortcutFailure{std::generic_category().message(error), error == EEXIST};
}

}  // namespace zezo::platform
