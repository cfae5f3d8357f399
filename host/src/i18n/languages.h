#pragma once
// Which catalog the host speaks: the settings' language, else the system's languages
// in gettext's order, from the catalogs installed beside the program
// (<folder>/<language>/LC_MESSAGES/brenvik-zezo.mo); English when none is there.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "i18n/catalog.h"

namespace zezo::i18n {

using Variable = std::function<std::optional<std::string>(const char* name)>;

// gettext's order on POSIX systems: LANGUAGE (names separated by colons), unless the
// locale is C or POSIX, then the locale: the first of LC_ALL, LC_MESSAGES and LANG
// that is set. A C locale asks for English.
std::vector<std::string> posix_languages(const Variable& variable);

// The names a catalog of a language may have, the closest first: "de_DE.UTF-8@euro"
// gives de_DE@euro, de_DE, de@euro, de.
std::vector<std::string> catalog_names(std::string_view language);

// A catalog and the name of the language it was found under ("de", "pt_BR").
struct FoundCatalog {
    std::string language;
    Catalog catalog;
};

// The first catalog of the wanted languages that is in the folder and reads as one.
std::optional<FoundCatalog> find_catalog(const std::vector<std::string>& wanted, const std::filesystem::path& folder);

// Every catalog in the folder that reads as one, with its language's code (its
// folder's name), in the codes' order.
std::vector<std::pair<std::string, Catalog>> installed_catalogs(const std::filesystem::path& folder);

// Where the catalogs are: `locale` beside the program (a build), else the
// installation's share/locale.
std::filesystem::path catalog_folder();

// Takes the catalog of `chosen` (a language code; "" for the system's languages) for
// every text of the host from now on. The language taken: its catalog's name, "" for
// English.
std::string use_language(std::string_view chosen);

// The settings file's language (use_language), at a program's start; the file is
// only read.
std::string use_saved_language();

}  // namespace zezo::i18n
