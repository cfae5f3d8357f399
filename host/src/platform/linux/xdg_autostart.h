#pragma once
// The XDG autostart entry behind system_login_item(), with the catalogs its comment
// is translated from.

#include <filesystem>
#include <memory>

#include "platform/login_item.h"

namespace zezo::platform {

// The entry's comment is given in each language of the catalogs in `catalogs` (a
// folder as i18n::catalog_folder() names one).
std::unique_ptr<LoginItem> xdg_autostart(std::filesystem::path catalogs);

}  // namespace zezo::platform
