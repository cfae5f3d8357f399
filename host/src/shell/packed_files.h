#pragma once
// Files compiled into the executable (the page, the icon), zlib-compressed.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zezo::shell {

struct PackedFile {
    std::string_view name;  // e.g. "index.html"
    std::string_view mime_type;
    std::span<const unsigned char> compressed;
    std::size_t size;  // unpacked
};

// The page's files ("index.html", "main.js", "styles.css").
const std::span<const PackedFile> page_files();
// The window icon, one PNG per size ("icon-16.png"...).
const std::span<const PackedFile> icon_files();

const PackedFile* find_packed_file(std::span<const PackedFile> files, std::string_view name);
// The file's bytes; empty when the packed data is damaged.
std::optional<std::string> unpack(const PackedFile& file);

}  // namespace zezo::shell
