#include "program_shortcuts.h"

#include <system_error>

#include "i18n/translation.h"
#include "platform/atomic_file.h"
#include "platform/file_names.h"
#include "platform/launchers.h"
#include "time_limited.h"
#include "unicode_case.h"
#include "utf8.h"

namespace zezo {

namespace fs = std::filesystem;

namespace {

// Enough for any folder a person keeps; beyond it something is wrong.
constexpr int most_numbered_names = 1000;

// A launcher file is a few kilobytes; one far larger is no launcher.
constexpr std::size_t largest_launcher_file = std::size_t{1024} * 1024;

enum class Making { copy, program_shortcut };

// Lower case lets "Setup.EXE" match ".exe"; the bytes are made valid UTF-8 before the case is
// changed.
std::string lowered_extension(const fs::path& path) {
    return to_lower(utf8::to_valid(platform::path_bytes(path.extension())));
}

std::optional<Making> making_for(const fs::path& program) {
    const std::string extension = lowered_extension(program);
    if (extension == ".lnk" || extension == ".url") return Making::copy;
    bool is_desktop_launcher = false;
    platform::visit_folder_entry(program, [&](const platform::FolderEntry& entry) {
        is_desktop_launcher = platform::launcher_name(entry).has_value();
    });
    if (extension == ".desktop" && is_desktop_launcher) return Making::copy;
    if (extension == ".exe" || (extension != ".desktop" && is_desktop_launcher)) return Making::program_shortcut;
    return std::nullopt;
}

// "Name.ext", then "Name (2).ext", "Name (3).ext"…; a name without an extension
// (or only a leading dot) is numbered at its end.
fs::path numbered(const std::string& file_name, int number) {
    if (number == 1) return platform::path_from_bytes(file_name);
    const auto dot = file_name.rfind('.');
    // "Tool.v1.lnk" splits at its last dot and becomes "Tool.v1 (2).lnk"; ".lnk" becomes ".lnk
    // (2)".
    const auto split = dot == std::string::npos || dot == 0 ? file_name.size() : dot;
    return platform::path_from_bytes(file_name.substr(0, split) + " (" + std::to_string(number) + ")" +
                                     file_name.substr(split));
}

}  // namespace

Result<std::vector<ShortcutEntry>> list_installed_programs(
    std::chrono::milliseconds limit, std::function<std::vector<platform::InstalledProgram>()> scan) {
    auto programs = run_within(limit, std::move(scan));
    if (!programs)
        // TRANSLATORS: {limit} is a time such as "5 s"; "Other program…" is the button's own text.
        return Failure{format(_("The installed programs could not be listed within {limit}. \"Other program\u2026\" "
                                "still adds any program."),
                              {{"limit", whole_seconds(limit)}})};
    std::vector<ShortcutEntry> entries;
    for (auto& program : *programs)
        entries.push_back({std::move(program.name), utf8::to_valid(platform::path_bytes(program.path))});
    sort_by_lower_name(entries);
    return entries;
}

Result<ShortcutEntry> add_program(const std::string& program_path, platform::Files& files) {
    const fs::path program = platform::path_from_bytes(program_path);
    // TRANSLATORS: {program} is the chosen file's path in quotes, {reason} the system's words.
    const auto refused = [&](std::string_view why, std::string reason = {}) {
        return Failure{format(why, {{"program", platform::quoted_path(program)}, {"reason", std::move(reason)}})};
    };
    std::error_code error;
    const bool is_file = fs::is_regular_file(program, error);
    if (error == std::errc::no_such_file_or_directory) return refused(_("{program} does not exist."));
    if (error) return refused(_("{program} cannot be read: {reason}"), error.message());
    if (!is_file) return refused(_("{program} is no file."));
    const auto making = making_for(program);
    if (!making) return refused(_("{program} is no program, launcher or shortcut."));

    std::string copied;
    if (*making == Making::copy) {
        auto read = files.read(program, largest_launcher_file);
        if (!read) return refused(_("{program} cannot be read: {reason}"), read.error());
        if (read->size() > largest_launcher_file) return refused(_("{program} is larger than 1 MiB."));
        copied = std::move(read).value();
    }

    const fs::path folder = shortcuts_folder_path();
    const std::string file_name = *making == Making::copy ? platform::path_bytes(program.filename())
                                                          : platform::program_shortcut_file_name(program);
    for (int number = 1; number <= most_numbered_names; ++number) {
        const fs::path shortcut = folder / numbered(file_name, number);
        const auto made = *making == Making::copy ? platform::create_file_atomically(shortcut, copied, files)
                                                  : platform::make_program_shortcut(program, shortcut);
        if (!made && made.error().taken) continue;
        // TRANSLATORS: {folder} is the shortcuts folder's path in quotes, {reason} the system's words.
        if (!made)
            return Failure{format(_("Cannot put a shortcut into {folder}: {reason}"),
                                  {{"folder", platform::quoted_path(folder)}, {"reason", made.error().reason}})};
        if (auto entry = listed_entry(shortcut)) return std::move(*entry);
        // TRANSLATORS: {shortcut} is the new shortcut's path in quotes.
        return Failure{format(_("{shortcut} was made, but the list does not offer it."),
                              {{"shortcut", platform::quoted_path(shortcut)}})};
    }
    return Failure{format(_("Cannot put a shortcut into {folder}: every name for it is taken."),
                          {{"folder", platform::quoted_path(folder)}})};
}

}  // namespace zezo
