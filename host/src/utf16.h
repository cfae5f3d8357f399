#pragma once
// UTF-8 <-> UTF-16, for the Windows seams, where the system speaks UTF-16.

#include <string>
#include <string_view>

namespace zezo::utf16 {

// Each invalid part of the text becomes U+FFFD.
std::u16string from_utf8(std::string_view text);

// A lone surrogate (which Windows file names and variables may hold) becomes its
// three-byte generalized form, which utf8::is_valid rejects: such text counts as
// not valid, and utf8::to_valid turns the surrogate into U+FFFD.
std::string to_utf8(std::u16string_view text);

}  // namespace zezo::utf16
