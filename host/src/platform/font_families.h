#pragma once
// The desktop's fonts, as the web engine finds them (Linux: fontconfig).

#include <string_view>

namespace zezo::platform {

// True when asking for `family` gives that family: the font configuration maps the
// name to an installed font of that name or binds it strongly to another. A family
// that only matches the configuration's default is not installed.
bool font_family_installed(std::string_view family);

}  // namespace zezo::platform
