/*
 * Reads a layout file's bytes and turns each failure into a sentence for the user; whether the
 * text is a layout is for parse_layout_file to judge.
 */
#include "layout_files.h"

#include "platform/file_names.h"
#include "utf8.h"

namespace zezo {

LayoutFileText read_layout_file(const std::filesystem::path& path, platform::Files& files) {
    auto read = files.read(path, max_layout_file_bytes);
    if (read.error) return {{}, "Cannot read " + platform::quoted_path(path) + ": " + *read.error};
    if (read.bytes.size() > max_layout_file_bytes) return {{}, platform::quoted_path(path) + " is larger than 1 MiB"};
    if (!utf8::is_valid(read.bytes)) return {{}, platform::quoted_path(path) + " is not UTF-8 text"};
    return {std::move(read.bytes), std::nullopt};
}

}  // namespace zezo
