/*
 * Converts paths to bytes and back unchanged, since a path's native form here is already bytes.
 */
#include "platform/file_names.h"

namespace zezo::platform {

std::string path_bytes(const std::filesystem::path& path) { return path.native(); }

std::filesystem::path path_from_bytes(std::string_view bytes) { return std::filesystem::path(bytes); }

}  // namespace zezo::platform
