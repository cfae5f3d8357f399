/*
 * Checks how the page's font list is cut down to the families the desktop has, and how the result
 * is put into a style sheet. The lookup is passed in as a function, so the tests decide what is
 * installed. Where the build names the page's style file, the list is also compared with the one
 * written there.
 */
#include "shell/page_fonts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace zezo::shell {
namespace {

TEST(ResolvedPageFonts, KeepsTheFamiliesTheDesktopHasInThePagesOrder) {
    struct Case {
        // The transparent comparison lets find take a string_view as it is.
        std::set<std::string, std::less<>> installed;
        std::string fonts;
    };
    const std::vector<Case> cases{
        {{}, "sans-serif"},
        {{"Segoe UI"}, "'Segoe UI', sans-serif"},
        {{"system-ui"}, "system-ui, sans-serif"},
        {{"Segoe UI", "-apple-system"}, "'Segoe UI', -apple-system, sans-serif"},
        {{"Segoe UI", "system-ui", "-apple-system"}, "'Segoe UI', system-ui, -apple-system, sans-serif"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> asked;
        EXPECT_EQ(resolved_page_fonts([&](std::string_view family) {
                      asked.emplace_back(family);
                      return c.installed.find(family) != c.installed.end();
                  }),
                  c.fonts);
        // Generic families are never looked up: the engine takes them as they come.
        EXPECT_EQ(asked, (std::vector<std::string>{"Segoe UI", "system-ui", "-apple-system"}));
    }
}

TEST(PageFontsStyleSheet, SetsThePagesFontPropertyAndTheOptionsWeight) {
    EXPECT_EQ(page_fonts_style_sheet("'Segoe UI', sans-serif"),
              ":root { --page-font: 'Segoe UI', sans-serif; } option { font-weight: inherit; }");
}

#ifdef PAGE_STYLES
// The shell resolves the list the page names; both must stay the same list.
TEST(PageFontFamilies, AreTheListThePagesStyleFallsBackTo) {
    // An unreadable file gives an empty text, in which the search below finds nothing, so the test
    // fails rather than passing unseen.
    std::ifstream file(PAGE_STYLES);
    const std::string styles{std::istreambuf_iterator<char>(file), {}};
    std::string fallback;
    // Every family brings its own comma in front, so the text continues directly after
    // "var(--page-font".
    for (const auto family : page_font_families) fallback += ", " + css_family(family);
    EXPECT_NE(styles.find("font-family: var(--page-font" + fallback + ");"), std::string::npos);
}
#endif

}  // namespace
}  // namespace zezo::shell
