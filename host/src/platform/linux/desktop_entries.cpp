#include "platform/linux/desktop_entries.h"

#include <cstdlib>

#include "platform/desktop.h"

namespace zezo::platform::desktop_entries {

namespace {

namespace fs = std::filesystem;

using Text = std::unique_ptr<char, decltype(&g_free)>;
using Texts = std::unique_ptr<char*, decltype(&g_strfreev)>;

constexpr const char* entry_group = G_KEY_FILE_DESKTOP_GROUP;

Text string_key(GKeyFile* file, const char* key) {
    return {g_key_file_get_string(file, entry_group, key, nullptr), g_free};
}

// Matches the user's locale as lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER,
// lang, then the plain key.
Text localized_key(GKeyFile* file, const char* key) {
    return {g_key_file_get_locale_string(file, entry_group, key, nullptr, nullptr), g_free};
}

bool flag(GKeyFile* file, const char* key) { return g_key_file_get_boolean(file, entry_group, key, nullptr); }

// A path, or a name on PATH, as the menus look for a program.
bool program_found(const char* program) { return Text(g_find_program_in_path(program), g_free) != nullptr; }

// The words of a command line, quoted as desktop entries allow (double quotes
// with backslash escapes) and as desktops accept beyond it (single quotes); no
// shell ever sees them, so $, ; and the like stay plain characters.
std::optional<std::vector<std::string>> words_of(const char* line) {
    char** words = nullptr;
    if (!g_shell_parse_argv(line, nullptr, &words, nullptr)) return std::nullopt;
    const Texts owned(words, g_strfreev);
    return std::vector<std::string>(words, words + g_strv_length(words));
}

void append_quoted(std::string& line, const char* text) {
    const Text quoted(g_shell_quote(text), g_free);
    line += quoted.get();
}

// The terminals desktops run a Terminal=true entry in, each with the option after
// which its command follows; xterm when none is installed.
struct Terminal {
    const char* program;
    const char* option;
};
constexpr Terminal terminals[] = {
    {"gnome-terminal", "--"}, {"mate-terminal", "-x"}, {"xfce4-terminal", "-x"}, {"tilix", "-e"},  {"konsole", "-e"},
    {"nxterm", "-e"},         {"color-xterm", "-e"},   {"rxvt", "-e"},           {"dtterm", "-e"}, {"xterm", "-e"},
};

std::vector<std::string> in_terminal(std::vector<std::string> words) {
    Terminal chosen{"xterm", "-e"};
    for (const auto& terminal : terminals) {
        if (program_found(terminal.program)) {
            chosen = terminal;
            break;
        }
    }
    words.insert(words.begin(), {chosen.program, chosen.option});
    return words;
}

}  // namespace

std::vector<fs::path> application_folders() {
    std::vector<fs::path> folders;
    if (const auto own = local_data_folder()) folders.push_back(*own / "applications");
    const char* listed = std::getenv("XDG_DATA_DIRS");
    std::string_view rest = listed && *listed ? listed : "/usr/local/share/:/usr/share/";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const auto folder = rest.substr(0, colon);
        if (folder.starts_with('/')) folders.push_back(fs::path(folder) / "applications");
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return folders;
}

KeyFile load_file(const fs::path& path) {
    KeyFile file(g_key_file_new());
    if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr)) return nullptr;
    return file;
}

KeyFile load_text(std::string_view text) {
    KeyFile file(g_key_file_new());
    if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) return nullptr;
    return file;
}

std::optional<Entry> read(GKeyFile* file) {
    const Text start_group(g_key_file_get_start_group(file), g_free);
    if (!start_group || std::string_view(start_group.get()) != entry_group) return std::nullopt;
    const Text type = string_key(file, G_KEY_FILE_DESKTOP_KEY_TYPE);
    if (!type) return std::nullopt;

    Entry entry{};
    if (std::string_view(type.get()) == G_KEY_FILE_DESKTOP_TYPE_APPLICATION) {
        entry.type = Type::application;
        const Text try_exec = string_key(file, G_KEY_FILE_DESKTOP_KEY_TRY_EXEC);
        if (try_exec && !program_found(try_exec.get())) return std::nullopt;
        // An entry without an Exec line is valid (D-Bus starts it), though there is
        // nothing for us to run.
        const Text exec = string_key(file, G_KEY_FILE_DESKTOP_KEY_EXEC);
        if (exec && *exec) {
            const auto words = words_of(exec.get());
            if (!words || !program_found(words->front().c_str())) return std::nullopt;
            entry.has_command = true;
        }
    } else if (std::string_view(type.get()) == G_KEY_FILE_DESKTOP_TYPE_LINK) {
        const Text url = string_key(file, G_KEY_FILE_DESKTOP_KEY_URL);
        if (!url || !*url) return std::nullopt;
        entry.type = Type::link;
        entry.url = url.get();
    } else {
        return std::nullopt;
    }
    if (const Text name = localized_key(file, G_KEY_FILE_DESKTOP_KEY_NAME)) entry.name = name.get();
    return entry;
}

std::optional<std::string> missing_program(GKeyFile* file) {
    for (const char* key : {G_KEY_FILE_DESKTOP_KEY_TRY_EXEC, G_KEY_FILE_DESKTOP_KEY_EXEC}) {
        const Text value = string_key(file, key);
        if (!value || !*value) continue;
        const auto words = words_of(value.get());
        if (words && !program_found(words->front().c_str())) return words->front();
    }
    return std::nullopt;
}

bool shown_in_menus(GKeyFile* file) {
    if (flag(file, G_KEY_FILE_DESKTOP_KEY_HIDDEN) || flag(file, G_KEY_FILE_DESKTOP_KEY_NO_DISPLAY)) return false;
    const Texts only(
        g_key_file_get_string_list(file, entry_group, G_KEY_FILE_DESKTOP_KEY_ONLY_SHOW_IN, nullptr, nullptr),
        g_strfreev);
    const Texts never(
        g_key_file_get_string_list(file, entry_group, G_KEY_FILE_DESKTOP_KEY_NOT_SHOW_IN, nullptr, nullptr),
        g_strfreev);
    const char* current = std::getenv("XDG_CURRENT_DESKTOP");
    const Texts desktops(g_strsplit(current ? current : "", ":", -1), g_strfreev);
    for (char** desktop = desktops.get(); *desktop; ++desktop) {
        if (!**desktop) continue;
        if (never && g_strv_contains(never.get(), *desktop)) return false;
        if (only && g_strv_contains(only.get(), *desktop)) return true;
    }
    return !only;
}

Command command(GKeyFile* file, const fs::path& location) {
    const Text exec = string_key(file, G_KEY_FILE_DESKTOP_KEY_EXEC);
    if (!exec) return {};
    // Each expansion goes in quoted, so that an icon's or a name's spaces and quotes
    // stay within its one argument.
    std::string line;
    for (const char* at = exec.get(); *at; ++at) {
        if (*at != '%') {
            line += *at;
            continue;
        }
        const char code = *++at;
        if (!code) break;
        switch (code) {
        case '%': line += '%'; break;
        case 'i':
            if (const Text icon = string_key(file, G_KEY_FILE_DESKTOP_KEY_ICON); icon && *icon) {
                line += "--icon ";
                append_quoted(line, icon.get());
            }
            break;
        case 'c':
            if (const Text name = localized_key(file, G_KEY_FILE_DESKTOP_KEY_NAME)) append_quoted(line, name.get());
            break;
        case 'k':
            if (!location.empty()) append_quoted(line, location.c_str());
            break;
        default:
            // No files or URLs are handed over, so %f, %F, %u and %U go; so do the
            // deprecated codes and any that desktop entries do not define.
            break;
        }
    }
    auto words = words_of(line.c_str());
    if (!words) return {};
    Command result;
    result.words = flag(file, G_KEY_FILE_DESKTOP_KEY_TERMINAL) ? in_terminal(std::move(*words)) : std::move(*words);
    if (const Text folder = string_key(file, G_KEY_FILE_DESKTOP_KEY_PATH)) result.working_directory = folder.get();
    return result;
}

}  // namespace zezo::platform::desktop_entries
