#pragma once
// Replacing a file so that a reader, or the next start after a crash or a power
// cut, finds either the old content or the new one, never a part of it.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "result.h"

namespace zezo::platform {

// Test seam: called once the new content is complete and on disk in the temporary
// file beside the target, just before it replaces the target. Returning false stops
// there, as a crash would: the temporary file stays and the target is untouched.
using BeforeReplace = std::function<bool(const std::filesystem::path& temporary)>;

// What to do when the target's folder does not exist.
enum class MissingFolders { fail, create };

// Makes `file` hold `content`: the content goes to a new hidden file in the same
// folder, is flushed to disk, and is renamed over `file`; on a failure the temporary
// file is removed and `file` is untouched. A symbolic link is followed, and the file
// it names is replaced (unless another user planted it in a shared folder, see
// Files::target); the new file keeps the old one's permissions and owner, and
// a new one is made with `access`. A file with other names (hard links) is refused:
// replacing it would leave them on the old content. Every step goes through `files`.
// A failure is a text for the user naming the file and the reason.
Result<void> replace_file_atomically(const std::filesystem::path& file, std::string_view content,
                                     MissingFolders missing_folders, Files& files = system_files(),
                                     const BeforeReplace& before_replace = {}, Access access = Access::everyone);

// Makes a new file `file` holding `content`, never replacing anything that has the
// name: the content goes to a new hidden file in the same folder, is flushed to
// disk, and takes the name only while it is free, so a full disk never leaves a
// part of it under that name. On any failure the temporary file is removed.
Result<void, NamingFailure> create_file_atomically(const std::filesystem::path& file, std::string_view content,
                                                   Files& files = system_files(), Access access = Access::everyone);

}  // namespace zezo::platform
