#include "platform/launchers.h"

namespace zezo::platform {

// Windows launches through the three common kinds alone.
std::optional<std::string> launcher_name(const FolderEntry&) { return std::nullopt; }

std::optional<DesktopEntryStart> launch_desktop_entry(const std::string&, const std::filesystem::path&) {
    return std::nullopt;
}

std::vector<std::string> listed_kinds() { return {"shortcuts (.lnk, .url)", "programs (.exe)"}; }

}  // namespace zezo::platform
