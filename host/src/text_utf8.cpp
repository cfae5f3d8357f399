/*
 * Checks and trims UTF-8 text one code point at a time. Both public functions walk the text with
 * decode(), which reports how many bytes to step over and never takes fewer than one, so the loops
 * always end. Validation stops at the first malformed sequence, while trimming steps past it and
 * treats it as text to keep.
 */
#include "text_utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace zezo {

namespace {

// Lies above 0x10FFFF, so no decoded character can equal it.
constexpr char32_t invalid = 0xFFFFFFFF;

struct Decoded {
    char32_t code_point;  // `invalid` for a malformed sequence
    std::size_t length;   // bytes taken: the sequence, or one byte when malformed
};

// Decodes the code point that starts at `at`.
Decoded decode(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) return {lead, 1};

    std::size_t length;
    char32_t code_point;
    char32_t smallest;
    // C0 and C1 could only start overlong forms, and leads above F4 only values past 0x10FFFF, so
    // neither has a branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code_point = lead & 0x1F, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code_point = lead & 0x0F, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code_point = lead & 0x07, smallest = 0x10000;
    } else {
        return {invalid, 1};
    }
    if (text.size() - at < length) return {invalid, 1};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {invalid, 1};
        // For E2 82 AC the value goes from 0x2 to 0x82 to 0x20AC, the euro sign.
        code_point = (code_point << 6) | (byte(i) & 0x3F);
    }
    // Refuses overlong forms, such as E0 80 80 for zero, and surrogates, such as ED A0 80 for
    // 0xD800.
    if (code_point < smallest || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
        return {invalid, 1};
    return {code_point, length};
}

// The characters with the Unicode White_Space property.
bool is_white_space(char32_t c) {
    constexpr std::array<char32_t, 14> singles{0x20,   0x85,   0xA0,   0x1680, 0x2028, 0x2029, 0x202F,
                                               0x205F, 0x3000, 0x09,   0x0A,   0x0B,   0x0C,   0x0D};
    return (c >= 0x2000 && c <= 0x200A) || std::find(singles.begin(), singles.end(), c) != singles.end();
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const Decoded decoded = decode(text, at);
        if (decoded.code_point == invalid) return false;
        at += decoded.length;
    }
    return true;
}

std::string_view trim_unicode_white_space(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = 0;  // just past the last character that is not white space
    bool leading = true;
    for (std::size_t at = 0; at < text.size();) {
        const Decoded decoded = decode(text, at);
        const bool blank = decoded.code_point != invalid && is_white_space(decoded.code_point);
        if (leading && blank) begin = at + decoded.length;
        // Moves on with every non-blank, so inner spaces stay: " a b " ends with begin 1 and end
        // 4, giving "a b".
        if (!blank) leading = false, end = at + decoded.length;
        at += decoded.length;
    }
    // Text that is all white space leaves end at 0 and begin at the text's size, where the
    // subtraction would wrap; the result is an empty view.
    return end > begin ? text.substr(begin, end - begin) : text.substr(begin, 0);
}

}  // namespace zezo
