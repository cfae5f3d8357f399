/*
 * Converts between UTF-8 and UTF-16 one code point at a time, leaving the byte work to
 * utf8::decode and utf8::append and handling surrogate pairs here.
 */
#include "utf16.h"

#include "utf8.h"

namespace zezo::utf16 {

namespace {
bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
}  // namespace

std::u16string from_utf8(std::string_view text) {
    std::u16string out;
    // Enough for any input: one to three bytes give one unit, and four bytes give two.
    out.reserve(text.size());
    while (!text.empty()) {
        const auto decoded = utf8::decode(text);
        const char32_t code_point = decoded.code_point;  // U+FFFD when invalid
        if (code_point < 0x10000) {
            out.push_back(static_cast<char16_t>(code_point));
        } else {
            // U+1F600 less 0x10000 is 0xF600: its upper bits 0x3D give 0xD83D, its lower ten bits
            // 0x200 give 0xDE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((code_point - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((code_point - 0x10000) & 0x3FF)));
        }
        text.remove_prefix(decoded.length);
    }
    return out;
}

std::string to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        // The bound is tested before text[i + 1] is read, so a high surrogate at the end counts as
        // lone.
        if (is_high_surrogate(unit) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
            utf8::append(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            utf8::append(out, unit);  // a lone surrogate too: its generalized form
        }
    }
    return out;
}

}  // namespace zezo::utf16
