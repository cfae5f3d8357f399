#pragma once
// The window program's own first arguments (the rest is then ignored); anything else
// is the command line's.

#include <string_view>

namespace zezo {

// Started at login (the login entry gives it): straight to the background.
inline constexpr std::string_view background_argument = "--background";
// Given by the background program when it hands over to open the window.
inline constexpr std::string_view from_background_argument = "--from-background";

}  // namespace zezo
