#pragma once
// White space as Unicode defines it (the White_Space property), not only ASCII blanks.

#include <string_view>

namespace zezo {

bool is_unicode_white_space(char32_t code_point);

// The text without white space at either end. Bytes that are not valid UTF-8 count
// as content and are never trimmed.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace zezo
