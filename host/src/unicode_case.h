#pragma once
// Full Unicode lower-casing, without a locale: one character may become several
// (İ becomes i and a combining dot), and a capital sigma at the end of a word
// becomes the final sigma ς.

#include <string>
#include <string_view>

namespace zezo {

// Lower-cases UTF-8 text; an invalid part becomes U+FFFD.
std::string to_lower(std::string_view text);

}  // namespace zezo
