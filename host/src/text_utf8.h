#pragma once
// The little UTF-8 the device link needs: checking bytes from the pad, and trimming
// white space by the Unicode White_Space property (not only ASCII blanks).

#include <string_view>

namespace zezo {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The text without Unicode White_Space characters at either end. Bytes that are not
// valid UTF-8 count as content and are never trimmed.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace zezo
