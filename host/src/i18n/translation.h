#pragma once
// The host's texts in the user's language: the catalog in use for the whole process
// (the window program, the background program and the commands each choose one at
// start, and again when the settings' language changes), gettext's lookups over it
// and {name} placeholders that a translation may reorder. Without a catalog, or for
// a message it lacks, a text stays English. xgettext extracts the calls by these names.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "i18n/catalog.h"

namespace zezo {

namespace i18n {

// The catalog every lookup uses from now on; nothing for English. Safe from any thread.
void use_catalog(std::optional<Catalog> catalog);

}  // namespace i18n

std::string _(std::string_view message);
// A message marked where it is defined, translated where it is shown.
constexpr std::string_view N_(std::string_view message) { return message; }
std::string pgettext(std::string_view context, std::string_view message);
std::string ngettext(std::string_view singular, std::string_view plural, unsigned long count);

// Fills a message's {name} placeholders; one without a value stays as it is.
std::string format(std::string_view text, std::initializer_list<std::pair<std::string_view, std::string>> values);

}  // namespace zezo
