#pragma once
// Layout files that the user exports and imports: written so that a failure never
// leaves half a file behind, read with a size cap and a reason for every refusal.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace zezo {

// A layout is a few kilobytes; anything beyond this is not one.
inline constexpr std::size_t max_layout_file_bytes = 1024 * 1024;

// Writes the text to a temporary file beside the target and renames it over the
// target, so the target is either the old file or the whole new one. Nothing on
// success, else a text for the user naming the file and the reason.
std::optional<std::string> write_file_atomically(const std::filesystem::path& path, std::string_view text,
                                                 platform::Files& files);

struct LayoutFileText {
    std::string text;
    std::optional<std::string> error;  // a text for the user naming the file and the reason
};

// Reads a layout file: UTF-8 text of at most max_layout_file_bytes.
LayoutFileText read_layout_file(const std::filesystem::path& path, platform::Files& files);

}  // namespace zezo
