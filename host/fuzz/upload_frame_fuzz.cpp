// The upload frame builder and splitter on arbitrary payloads: the frame holds the
// trimmed payload between its markers, and the lines rebuild it with CR LF turned
// into LF, no line holding a line feed. The splitter alone gets arbitrary text too.

#include <cstdlib>
#include <string>
#include <string_view>

#include "layout_upload.h"

namespace {

// The UTF-8 forms of Unicode's white space, written out here rather than decoded,
// so the frame is checked against a model that shares no code with the product.
constexpr std::string_view white_space_forms[] = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

// UTF-8 resynchronises at every lead byte, so a form found at either end is a whole
// character there, whatever invalid bytes stand beside it.
std::string_view model_trim(std::string_view text) {
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        for (const std::string_view form : white_space_forms) {
            if (text.starts_with(form)) {
                text.remove_prefix(form.size());
                trimmed = true;
            }
            if (text.ends_with(form)) {
                text.remove_suffix(form.size());
                trimmed = true;
            }
        }
    }
    return text;
}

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
    const std::string expected_frame = "LAYOUT_DATA_START\n" + std::string(model_trim(payload)) + "\nLAYOUT_DATA_END\n";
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
