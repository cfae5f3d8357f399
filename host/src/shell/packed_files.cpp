/*
 * Finds a packed file by its exact name and inflates it with zlib in one call.
 */
#include "shell/packed_files.h"

#include <zlib.h>

namespace zezo::shell {

const PackedFile* find_packed_file(std::span<const PackedFile> files, std::string_view name) {
    for (const auto& file : files)
        if (file.name == name) return &file;
    return nullptr;
}

std::optional<std::string> unpack(const PackedFile& file) {
    std::string bytes(file.size, '\0');
    uLongf size = file.size;
    // size goes in as the buffer's capacity and comes back as the bytes written, so data that
    // unpacks too short is refused as well.
    if (uncompress(reinterpret_cast<Bytef*>(bytes.data()), &size, file.compressed.data(), file.compressed.size()) !=
            Z_OK ||
        size != file.size)
        return std::nullopt;
    return bytes;
}

}  // namespace zezo::shell
