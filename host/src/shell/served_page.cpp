/*
 * Turns a URL into a packed file's name, unpacks that file once and returns views into the kept
 * copy.
 */
#include "shell/served_page.h"

#include <map>
#include <string>

namespace zezo::shell {

std::optional<ServedFile> serve_page_file(std::span<const PackedFile> files, std::string_view origin,
                                          std::string_view url) {
    if (!url.starts_with(origin)) return std::nullopt;
    std::string_view name = url.substr(origin.size());
    name = name.substr(0, name.find_first_of("?#"));
    const PackedFile* file = find_packed_file(files, name);
    if (!file) return std::nullopt;

    // Map nodes never move, so views handed out earlier survive later insertions.
    static std::map<const PackedFile*, std::string> unpacked;
    auto found = unpacked.find(file);
    if (found == unpacked.end()) {
        auto bytes = unpack(*file);
        if (!bytes) return std::nullopt;
        found = unpacked.emplace(file, std::move(*bytes)).first;
    }
    return ServedFile{found->second, file->mime_type};
}

}  // namespace zezo::shell
