/*
 * Finds the catalog for a wished language on disk and puts it to use. Each wished language becomes
 * a list of folder names through catalog_names, is_language_name holds back the unfit ones, and
 * the first file that can be read and parsed wins. use_language passes the result, or nothing for
 * English, to use_catalog; nothing is remembered here between calls.
 */
#include "i18n/languages.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "i18n/translation.h"
#include "platform/process.h"
#include "platform/system_languages.h"
#include "settings.h"

namespace zezo::i18n {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view domain = "brenvik-zezo";
// Larger is no catalog of ours.
constexpr std::streamsize largest_catalog = std::streamsize{4} * 1024 * 1024;

// A language's name is letters, digits, "_" and "@" alone: no path of its own, and
// nothing that a key of a desktop entry could not hold.
bool is_language_name(std::string_view name) {
    // The test for empty is needed: find_first_not_of finds no wrong character in an empty text
    // either.
    return !name.empty() &&
           name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_@") ==
               std::string_view::npos;
}

bool is_english_locale(std::string_view locale) {
    return locale == "C" || locale == "POSIX" || locale.starts_with("C.");
}

std::optional<std::string> read_catalog_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    if (static_cast<std::streamsize>(bytes.size()) > largest_catalog) return std::nullopt;
    return bytes;
}

}  // namespace

std::vector<std::string> posix_languages(const Variable& variable) {
    std::optional<std::string> locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = variable(name);
        // A variable set to nothing counts as unset, and the reset below keeps an empty LANG from
        // being left as the answer.
        if (locale && !locale->empty()) break;
        locale.reset();
    }
    // This comes before LANGUAGE is read, so LANG=C with LANGUAGE=de still gives an empty list.
    if (!locale || is_english_locale(*locale)) return {};
    std::vector<std::string> wanted;
    if (const auto list = variable("LANGUAGE")) {
        std::stringstream names(*list);
        for (std::string name; std::getline(names, name, ':');)
            if (!name.empty()) wanted.push_back(name);
    }
    // The locale comes last: LANGUAGE=de:fr with LANG=nl_NL.UTF-8 gives de, fr, nl_NL.UTF-8.
    wanted.push_back(*locale);
    return wanted;
}

std::vector<std::string> catalog_names(std::string_view language) {
    std::string_view modifier;
    // The modifier is taken off first because it stands behind the charset: cutting at the "."
    // first would lose it. It keeps its "@", so it can be appended as it is.
    if (const auto at = language.find('@'); at != std::string_view::npos) {
        modifier = language.substr(at);
        language = language.substr(0, at);
    }
    language = language.substr(0, language.find('.'));
    const auto base = language.substr(0, language.find('_'));
    std::vector<std::string> names;
    // Without a territory or modifier the steps below repeat themselves; "de" gives just de.
    const auto add = [&](const std::string& name) {
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    };
    if (!modifier.empty()) add(std::string(language) + std::string(modifier));
    add(std::string(language));
    if (!modifier.empty()) add(std::string(base) + std::string(modifier));
    add(std::string(base));
    return names;
}

std::optional<FoundCatalog> find_catalog(const std::vector<std::string>& wanted, const fs::path& folder) {
    for (const auto& language : wanted) {
        // English needs no catalog, so it ends the search: en_US before de gives English even
        // where de is installed.
        if (is_english_locale(language) || language.starts_with("en")) return std::nullopt;
        for (const auto& name : catalog_names(language)) {
            if (!is_language_name(name)) continue;
            const auto bytes = read_catalog_file(folder / name / "LC_MESSAGES" / (std::string(domain) + ".mo"));
            if (!bytes) continue;
            // A file that does not parse is passed over like a missing one, so a broken de_DE
            // still leaves de to be tried.
            if (auto catalog = Catalog::parse(*bytes)) return FoundCatalog{name, std::move(*catalog)};
        }
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, Catalog>> installed_catalogs(const fs::path& folder) {
    std::vector<std::pair<std::string, Catalog>> found;
    std::error_code error;
    // A folder that cannot be opened gives an empty list, and an error on the way ends the walk
    // with what was found so far.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const auto name = entry->path().filename().string();
        if (!is_language_name(name)) continue;
        const auto bytes = read_catalog_file(entry->path() / "LC_MESSAGES" / (std::string(domain) + ".mo"));
        if (!bytes) continue;
        if (auto catalog = Catalog::parse(*bytes)) found.emplace_back(name, std::move(*catalog));
    }
    // A directory is listed in no particular order.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return found;
}

fs::path catalog_folder() {
    const auto program = platform::current_executable();
    if (!program) return {};
    std::error_code error;
    if (auto beside = program->parent_path() / "locale"; fs::is_directory(beside, error)) return beside;
    return program->parent_path().parent_path() / "share" / "locale";
}

std::string use_language(std::string_view chosen) {
    // A chosen language is the only one tried: without a catalog for it the host speaks English,
    // not the system's language.
    const auto wanted = chosen.empty() ? platform::system_languages() : std::vector<std::string>{std::string(chosen)};
    auto found = find_catalog(wanted, catalog_folder());
    if (!found) {
        // Drops the catalog of an earlier choice, which would otherwise stay in use.
        use_catalog(std::nullopt);
        return {};
    }
    use_catalog(std::move(found->catalog));
    return found->language;
}

std::string use_saved_language() {
    const auto file = settings_file_path();
    return use_language(file ? saved_language(*file) : "");
}

}  // namespace zezo::i18n
