#include "layout_files.h"

#include <system_error>

#include "platform/file_names.h"
#include "utf8.h"

namespace zezo {

namespace {

// What a path names that is no regular file, in words; nothing for a regular file or
// one that is not there (whose read says why).
std::optional<std::string> other_than_a_file(const std::filesystem::path& path) {
    std::error_code error;
    switch (std::filesystem::status(path, error).type()) {
    case std::filesystem::file_type::directory: return "a folder";
    case std::filesystem::file_type::fifo: return "a named pipe (FIFO)";
    case std::filesystem::file_type::socket: return "a socket";
    case std::filesystem::file_type::block:
    case std::filesystem::file_type::character: return "a device";
    default: return std::nullopt;
    }
}

}  // namespace

Result<std::string> read_layout_file(const std::filesystem::path& path, platform::Files& files) {
    // Refused before it is opened: a FIFO would never answer, a device never end.
    if (const auto kind = other_than_a_file(path))
        return Failure{platform::quoted_path(path) + " is " + *kind + ", not a file"};
    return layout_file_text(files.read(path, max_layout_file_bytes), platform::quoted_path(path));
}

Result<std::string> layout_file_text(Result<std::string> read, std::string_view name) {
    const std::string source(name);
    if (!read) return Failure{"Cannot read " + source + ": " + read.error()};
    if (read->size() > max_layout_file_bytes) return Failure{source + " is larger than 1 MiB"};
    if (!utf8::is_valid(*read)) return Failure{source + " is not UTF-8 text"};
    return read;
}

}  // namespace zezo
