#pragma once
// File names as the core's text (UTF-8 bytes) and back. POSIX names are bytes
// already; Windows names are UTF-16 and are converted here and nowhere else.

#include <filesystem>
#include <string>
#include <string_view>

#include "utf8.h"

namespace zezo::platform {

// The path's bytes: on Windows UTF-8, with a lone surrogate in its generalized form,
// so that such a name counts as not valid text.
std::string path_bytes(const std::filesystem::path& path);

std::filesystem::path path_from_bytes(std::string_view bytes);

// The path in double quotes for a message: valid UTF-8, whatever the name holds.
inline std::string quoted_path(const std::filesystem::path& path) {
    return "\"" + utf8::to_valid(path_bytes(path)) + "\"";
}

}  // namespace zezo::platform
