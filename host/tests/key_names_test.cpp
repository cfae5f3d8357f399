#include "key_names.h"

#include <gtest/gtest.h>

namespace zezo {
namespace {

TEST(KeyNames, AreTheNamesTheCaptureBoxRecords) {
    // What the capture box makes of Control, Space, ArrowUp, Enter, a, ß, é, F13, €, ...
    const char* const good[] = {"LEFT_CONTROL", "LEFT_SHIFT", "LEFT_ALT", "LEFT_GUI", "SPACE", "UP_ARROW", "DOWN_ARROW",
                                "LEFT_ARROW", "RIGHT_ARROW", "ESCAPE", "A", "1", "!", "ENTER", "TAB", "BACKSPACE", "F1",
                                "F13", "F24", "F35", "MEDIAPLAYPAUSE", "ALTGRAPH", "\xC3\x85", "SS", "\xC3\x89",
                                "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                "\xCA\xBCN",  // the capitals of U+0149, two code points
                                // Recorded for the Windows key before it became LEFT_GUI.
                                "SUPER", "HYPER"};
    // Key values themselves, lower case, the capitals of a value that has a name of
    // its own (Control, ArrowUp, Meta), blanks, controls, two characters.
    const char* const bad[] = {
        "ctrl",         "a",        "Control",  "CONTROL",      "SHIFT", "ARROWUP", "ARROWLEFT",    "META",
        "Escape",       " ",        "",         "LEFT CONTROL", "AB",    "\n",      "\xC2\xA0",     "\xE2\x80\xA8",
        "\xEF\xBB\xBF", "\xC3\x9F", "\xC3\xA9", "F0",           "F36",   "F01",     "\xEE\x80\x80", "ENTER "};
    for (const char* name : good) EXPECT_TRUE(is_key_name(name)) << name;
    for (const char* name : bad) EXPECT_FALSE(is_key_name(name)) << name;
}

}  // namespace
}  // namespace zezo
