#pragma once
// The languages the user set the system to, the preferred first: on Linux gettext's
// variables (i18n::posix_languages), on Windows the user's preferred UI languages
// ("de-DE" as de_DE).

#include <string>
#include <vector>

namespace zezo::platform {

std::vector<std::string> system_languages();

}  // namespace zezo::platform
