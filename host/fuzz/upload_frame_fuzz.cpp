// The upload frame builder and splitter on arbitrary payloads: the frame holds the
// trimmed payload between its markers, and the lines rebuild it with CR LF turned
// into LF, no line holding a line feed. The splitter alone gets arbitrary text too.

#include <cstdlib>
#include <string>

#include "layout_upload.h"
#include "unicode_white_space.h"

namespace {

std::string without_cr_before_lf(std::string_view text) {
    std::string result;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') continue;
        result.push_back(text[at]);
    }
    return result;
}

// The lines joined again, each ended by the line feed that sending adds.
std::string sent_bytes(const std::vector<std::string_view>& lines) {
    std::string bytes;
    for (const std::string_view line : lines) {
        if (line.find('\n') != std::string_view::npos) std::abort();
        bytes.append(line);
        bytes.push_back('\n');
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view payload(reinterpret_cast<const char*>(data), size);

    const std::string frame = zezo::build_frame(payload);
    const std::string expected_frame =
        "LAYOUT_DATA_START\n" + std::string(zezo::trim_unicode_white_space(payload)) + "\nLAYOUT_DATA_END\n";
    if (frame != expected_frame) std::abort();

    const auto lines = zezo::frame_lines(frame);
    if (lines.size() < 3 || lines.front() != "LAYOUT_DATA_START" || lines.back() != "LAYOUT_DATA_END") std::abort();
    if (sent_bytes(lines) != without_cr_before_lf(frame)) std::abort();

    // Any text: a final line without its line feed is still a line.
    const auto any_lines = zezo::frame_lines(payload);
    std::string rebuilt = sent_bytes(any_lines);
    if (!payload.empty() && !payload.ends_with('\n')) rebuilt.pop_back();
    if (rebuilt != without_cr_before_lf(payload)) std::abort();
    return 0;
}
