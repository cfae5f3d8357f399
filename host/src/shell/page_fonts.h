#pragma once
// The font families the page's text names, resolved once by the shell. A family the
// desktop does not have costs the engine a failed lookup for every size and weight
// of text on the first layout (on Linux three of the four: the engine asks the font
// configuration for system-ui and -apple-system by name, and it has neither); given
// only the families that exist, in the same order, the page looks the same and lays
// out sooner. The page reads them from the custom property `--page-font` and falls
// back to its own list (styles.css) without it.

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace zezo::shell {

// The list styles.css gives the page's text, in its order.
inline constexpr std::array<std::string_view, 4> page_font_families{"Segoe UI", "system-ui", "-apple-system",
                                                                    "sans-serif"};

// A family as styles.css writes it: quoted when its name has a space.
std::string css_family(std::string_view family);

// The page's families that resolve, as a CSS font-family value: generic families
// always do; any other name, system-ui and -apple-system among them, when `installed`
// says so, for the engine looks them up as family names like any other.
std::string resolved_page_fonts(const std::function<bool(std::string_view)>& installed);

// A style sheet that gives the page `fonts` (a CSS font-family value), and the options
// of its selects their select's weight.
std::string page_fonts_style_sheet(std::string_view fonts);

}  // namespace zezo::shell
