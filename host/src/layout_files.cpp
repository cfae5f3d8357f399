#include "layout_files.h"

#include <atomic>
#include <random>

#include "utf8.h"

namespace zezo {

namespace {

std::string quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

// Unique among this process's writers by the counter, and among processes by the
// random part.
std::filesystem::path temporary_beside(const std::filesystem::path& path) {
    static const unsigned process_tag = std::random_device{}();
    static std::atomic<unsigned> counter{0};
    auto name = "." + path.filename().string() + "." + std::to_string(process_tag) + "-" +
                std::to_string(counter.fetch_add(1)) + ".tmp";
    return path.parent_path() / name;
}

}  // namespace

std::optional<std::string> write_file_atomically(const std::filesystem::path& path, std::string_view text,
                                                 platform::Files& files) {
    const auto temporary = temporary_beside(path);
    auto failure = files.create(temporary, text);
    if (!failure) failure = files.replace(temporary, path);
    if (!failure) return std::nullopt;
    files.remove(temporary);
    return "Cannot write " + quoted(path) + ": " + *failure;
}

LayoutFileText read_layout_file(const std::filesystem::path& path, platform::Files& files) {
    auto read = files.read(path, max_layout_file_bytes);
    if (read.error) return {{}, "Cannot read " + quoted(path) + ": " + *read.error};
    if (read.bytes.size() > max_layout_file_bytes) return {{}, quoted(path) + " is larger than 1 MiB"};
    if (!utf8::is_valid(read.bytes)) return {{}, quoted(path) + " is not UTF-8 text"};
    return {std::move(read.bytes), std::nullopt};
}

}  // namespace zezo
