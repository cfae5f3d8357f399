#pragma once
// UTF-8 decoding and encoding: the one place where text becomes code points.

#include <cstddef>
#include <string>
#include <string_view>

namespace zezo::utf8 {

constexpr char32_t replacement_character = 0xFFFD;

struct Decoded {
    char32_t code_point;  // replacement_character when !valid
    std::size_t length;   // bytes consumed, at least 1 for non-empty input
    bool valid;
};

// Decodes the code point at the start of a non-empty text. An invalid sequence
// consumes its longest valid-looking prefix (the "maximal subpart"), so that each
// broken part of a text becomes one replacement character.
Decoded decode(std::string_view text);

void append(std::string& out, char32_t code_point);

bool is_valid(std::string_view text);

// The text with every invalid part replaced by U+FFFD.
std::string to_valid(std::string_view text);

// How many code points the text has, each invalid part counted as one.
std::size_t code_points(std::string_view text);

}  // namespace zezo::utf8
