/*
 * Converts between native wide paths and the byte strings used elsewhere, one function for each
 * direction.
 */
#include "platform/file_names.h"

#include "platform/windows/wide_text.h"

namespace zezo::platform {

std::string path_bytes(const std::filesystem::path& path) { return narrow(path.native()); }

std::filesystem::path path_from_bytes(std::string_view bytes) { return std::filesystem::path(widen(bytes)); }

}  // namespace zezo::platform
