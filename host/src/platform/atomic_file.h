#pragma once
// Replacing a file so that a reader, or the next start after a crash or a power
// cut, finds either the old content or the new one, never a part of it.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zezo::platform {

// Test seam: called once the new content is complete and on disk in the temporary
// file beside the target, just before it replaces the target. Returning false stops
// there, as a crash would: the temporary file stays and the target is untouched.
using BeforeReplace = std::function<bool(const std::filesystem::path& temporary)>;

// Makes `file` hold `content`, creating its missing parent folders: the content goes
// to a temporary file in the same folder, is flushed to disk, and is renamed over
// `file`. Returns a description of the failure, or nothing on success.
std::optional<std::string> replace_file_atomically(const std::filesystem::path& file, std::string_view content,
                                                   const BeforeReplace& before_replace = {});

}  // namespace zezo::platform
