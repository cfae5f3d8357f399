#pragma once
// The window program's own first arguments (the rest is then ignored); anything else
// is the command line's.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace zezo {

// Started at login (the login entry gives it): straight to the background.
inline constexpr std::string_view background_argument = "--background";
// Given by the background program when it hands over to open the window.
inline constexpr std::string_view from_background_argument = "--from-background";

// Whether a start (one that is no command line) was given `wanted`.
inline bool has_window_argument(const std::vector<std::string>& arguments, std::string_view wanted) {
    return std::ranges::find(arguments, wanted) != arguments.end();
}

}  // namespace zezo
