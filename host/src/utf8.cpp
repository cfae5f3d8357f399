/*
 * Turns bytes into code points and back. decode does all the checking; is_valid, to_valid and
 * code_points walk a text by removing the length it reports, which is at least 1, so they end on
 * broken input too. They stop before calling it on an empty text, which it could not read.
 */
#include "utf8.h"

namespace zezo::utf8 {

namespace {
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }
}  // namespace

Decoded decode(std::string_view text) {
    // char may be signed; without the cast, bytes from 0x80 up could turn negative and fail the
    // range tests.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1, true};

    std::size_t length;
    char32_t code_point;
    // Bounds of the second byte exclude overlong forms, surrogates and values past U+10FFFF.
    unsigned char second_min = 0x80, second_max = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        // E0 followed by 80 to 9F would spell a value below 0x800, which fits in two bytes.
        if (lead == 0xE0) second_min = 0xA0;
        if (lead == 0xED) second_max = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        if (lead == 0xF0) second_min = 0x90;
        if (lead == 0xF4) second_max = 0x8F;
    } else {
        return {replacement_character, 1, false};
    }

    for (std::size_t i = 1; i < length; ++i) {
        // Here i is the number of bytes accepted so far. In E2 82 41 the third byte does not fit,
        // so 2 bytes are consumed and 41 is decoded afresh as "A".
        if (i >= text.size()) return {replacement_character, i, false};
        const unsigned char next = byte(i);
        const bool fits = i == 1 ? next >= second_min && next <= second_max : is_continuation(next);
        if (!fits) return {replacement_character, i, false};
        // For E2 82 AC the value grows from 0x2 to 0x82 to 0x20AC.
        code_point = (code_point << 6) | (next & 0x3F);
    }
    return {code_point, length, true};
}

// Does not check its argument: a surrogate would be written as three bytes that decode rejects.
void append(std::string& out, char32_t code_point) {
    const auto put = [&](unsigned value) { out.push_back(static_cast<char>(value)); };
    if (code_point < 0x80) {
        put(code_point);
    } else if (code_point < 0x800) {
        put(0xC0 | (code_point >> 6));
        put(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        put(0xE0 | (code_point >> 12));
        put(0x80 | ((code_point >> 6) & 0x3F));
        put(0x80 | (code_point & 0x3F));
    } else {
        put(0xF0 | (code_point >> 18));
        put(0x80 | ((code_point >> 12) & 0x3F));
        put(0x80 | ((code_point >> 6) & 0x3F));
        put(0x80 | (code_point & 0x3F));
    }
}

bool is_valid(std::string_view text) {
    while (!text.empty()) {
        const auto decoded = decode(text);
        if (!decoded.valid) return false;
        text.remove_prefix(decoded.length);
    }
    return true;
}

std::string to_valid(std::string_view text) {
    std::string out;
    // Only a first guess: a single broken byte grows into the three bytes of U+FFFD.
    out.reserve(text.size());
    while (!text.empty()) {
        const auto decoded = decode(text);
        if (decoded.valid) {
            out.append(text.substr(0, decoded.length));
        } else {
            append(out, replacement_character);
        }
        text.remove_prefix(decoded.length);
    }
    return out;
}

std::size_t code_points(std::string_view text) {
    std::size_t count = 0;
    for (; !text.empty(); ++count) text.remove_prefix(decode(text).length);
    return count;
}

}  // namespace zezo::utf8
