#pragma once
// Small compiled catalogs for the suites, as msgfmt writes them, and a catalog folder
// laid out as the programs look for theirs.

#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>

namespace zezo::testing {

// A plural message's forms (or its singular and plural), as a catalog keeps them.
std::string forms(std::initializer_list<std::string> texts);

// A catalog as msgfmt writes one: the header (the message ""), then the messages in
// the order of their keys.
std::string mo_file(const std::map<std::string, std::string>& messages, bool big_endian = false);

// Puts `catalog` where <folder>/<language>/LC_MESSAGES/brenvik-zezo.mo is looked for.
void put_catalog(const std::filesystem::path& folder, const std::string& language, const std::string& catalog);

}  // namespace zezo::testing
