#include "shell/page_fonts.h"

namespace zezo::shell {

namespace {

// CSS's generic families: the engine takes them from the font configuration whatever
// it matches.
bool is_generic(std::string_view family) {
    return family == "sans-serif" || family == "serif" || family == "monospace" || family == "cursive" ||
           family == "fantasy";
}

}  // namespace

std::string css_family(std::string_view family) {
    return family.find(' ') == std::string_view::npos ? std::string(family) : "'" + std::string(family) + "'";
}

std::string resolved_page_fonts(const std::function<bool(std::string_view)>& installed) {
    std::string value;
    for (const auto family : page_font_families) {
        // If only Segoe UI is installed, the value is 'Segoe UI', sans-serif; generic names skip
        // the test, so the list is never empty.
        if (!is_generic(family) && !installed(family)) continue;
        if (!value.empty()) value += ", ";
        value += css_family(family);
    }
    return value;
}

std::string page_fonts_style_sheet(std::string_view fonts) {
    // WebKitGTK sizes and draws a closed select in the select's own font and lists its
    // options in a popup of the toolkit's, so an option's weight (the engine's normal)
    // is never seen; given the select's, the options need no font of their own at the
    // first layout.
    return ":root { --page-font: " + std::string(fonts) + "; } option { font-weight: inherit; }";
}

}  // namespace zezo::shell
