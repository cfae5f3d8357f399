#include "layout_files.h"

#include <system_error>

#include "i18n/translation.h"
#include "platform/file_names.h"
#include "utf8.h"

namespace zezo {

namespace {

// Why a path that names no regular file is refused; nothing for a regular file or
// one that is not there (whose read says why).
std::optional<std::string> other_than_a_file(const std::filesystem::path& path) {
    std::error_code error;
    // TRANSLATORS: {file} is the file's path in quotes.
    switch (std::filesystem::status(path, error).type()) {
    case std::filesystem::file_type::directory: return _("{file} is a folder, not a file");
    case std::filesystem::file_type::fifo: return _("{file} is a named pipe (FIFO), not a file");
    case std::filesystem::file_type::socket: return _("{file} is a socket, not a file");
    case std::filesystem::file_type::block:
    case std::filesystem::file_type::character: return _("{file} is a device, not a file");
    default: return std::nullopt;
    }
}

}  // namespace

Result<std::string> read_layout_file(const std::filesystem::path& path, platform::Files& files) {
    // Refused before it is opened: a FIFO would never answer, a device never end.
    if (const auto refused = other_than_a_file(path))
        return Failure{format(*refused, {{"file", platform::quoted_path(path)}})};
    return layout_file_text(files.read(path, max_layout_file_bytes), platform::quoted_path(path));
}

Result<std::string> layout_file_text(Result<std::string> read, std::string_view name) {
    const std::string source(name);
    // TRANSLATORS: {file} is the file's path in quotes, or "standard input"; {reason}
    // the system's words.
    if (!read) return Failure{format(_("Cannot read {file}: {reason}"), {{"file", source}, {"reason", read.error()}})};
    if (read->size() > max_layout_file_bytes)
        return Failure{format(_("{file} is larger than 1 MiB"), {{"file", source}})};
    if (!utf8::is_valid(*read)) return Failure{format(_("{file} is not UTF-8 text"), {{"file", source}})};
    return read;
}

}  // namespace zezo
