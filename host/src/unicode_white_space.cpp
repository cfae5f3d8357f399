/*
 * Trims in one forward pass over decoded characters: the start moves on while there have been
 * blanks alone, and the end moves to just past each content character.
 */
#include "unicode_white_space.h"

#include <algorithm>
#include <array>

#include "utf8.h"

namespace zezo {

bool is_unicode_white_space(char32_t c) {
    constexpr std::array<char32_t, 14> singles{0x09, 0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                               0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    return (c >= 0x2000 && c <= 0x200A) || std::ranges::find(singles, c) != singles.end();
}

std::string_view trim_unicode_white_space(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = 0;  // just past the last character that is not white space
    bool leading = true;
    for (std::size_t at = 0; at < text.size();) {
        const auto decoded = utf8::decode(text.substr(at));
        const bool blank = decoded.valid && is_unicode_white_space(decoded.code_point);
        at += decoded.length;
        if (!blank) {
            leading = false;
            end = at;
        } else if (leading) {
            begin = at;
        }
    }
    // " a b " gives begin 1 and end 4, so "a b". Text of blanks alone leaves end at 0 below begin,
    // and the check keeps the subtraction from wrapping around.
    return text.substr(begin, end > begin ? end - begin : 0);
}

}  // namespace zezo
