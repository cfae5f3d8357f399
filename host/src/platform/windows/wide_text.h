#pragma once
// UTF-8 <-> the wide strings of the Win32 API (UTF-16 in a 16-bit wchar_t). For
// the Windows seams only.

#include <string>
#include <string_view>

#include "utf16.h"

namespace zezo::platform {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

inline std::wstring widen(std::string_view text) {
    const std::u16string wide = utf16::from_utf8(text);
    return std::wstring(wide.begin(), wide.end());
}

inline std::string narrow(std::wstring_view text) { return utf16::to_utf8(std::u16string(text.begin(), text.end())); }

}  // namespace zezo::platform
