#pragma once
// The packed page's files as the web view asks for them, by URL under the page's own
// origin, for either engine's way of serving them. No GUI types here.

#include <optional>
#include <span>
#include <string_view>

#include "shell/packed_files.h"

namespace zezo::shell {

struct ServedFile {
    std::string_view bytes;
    std::string_view mime_type;
};

// The file of `files` that `url` names under `origin` (which ends in "/"; a query or
// fragment is ignored), unpacked at its first request and kept for the life of the
// process, so that the bytes stay valid for the engine; nothing for a URL elsewhere,
// a name not packed or damaged data. UI thread only.
std::optional<ServedFile> serve_page_file(std::span<const PackedFile> files, std::string_view origin,
                                          std::string_view url);

}  // namespace zezo::shell
