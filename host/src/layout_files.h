#pragma once
// Layout files that the user imports: read with a size cap and a reason for every
// refusal. (They are written with platform::replace_file_atomically.)

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "result.h"

namespace zezo {

// A layout is a few kilobytes; anything beyond this is not one.
inline constexpr std::size_t max_layout_file_bytes = std::size_t{1024} * 1024;

// Reads a layout file: UTF-8 text of at most max_layout_file_bytes, from a regular
// file (a folder, a FIFO or a device is refused unread). A failure is a text for the
// user naming the file and the reason.
Result<std::string> read_layout_file(const std::filesystem::path& path, platform::Files& files);

// The same for bytes read elsewhere (standard input), at most max_layout_file_bytes + 1
// of them; `name` stands for their source in the reasons.
Result<std::string> layout_file_text(Result<std::string> read, std::string_view name);

}  // namespace zezo
