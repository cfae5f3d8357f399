// The path of a "LAUNCH_APP:" line, compared with a byte-by-byte model: lines that do
// not start with the prefix give nothing; otherwise every occurrence of the prefix,
// scanning left to right without overlap, is removed and white space trimmed.

#include <cstdlib>
#include <string>

#include "device_listener.h"
#include "unicode_white_space.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const auto path = zezo::launch_path(line);

    constexpr std::string_view prefix = "LAUNCH_APP:";
    if (line.compare(0, prefix.size(), prefix) != 0) {
        if (path) std::abort();
        return 0;
    }
    std::string removed;
    for (std::size_t at = 0; at < line.size();) {
        if (line.compare(at, prefix.size(), prefix) == 0) {
            at += prefix.size();
        } else {
            removed.push_back(line[at++]);
        }
    }
    if (!path || *path != zezo::trim_unicode_white_space(removed)) std::abort();
    if (zezo::trim_unicode_white_space(*path) != *path) std::abort();
    return 0;
}
