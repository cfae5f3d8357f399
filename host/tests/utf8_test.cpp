/*
 * Checks the UTF-8 primitives: decoding one character and encoding it again, then repairing and
 * validating whole strings. The first table covers each encoded length from one to four bytes, the
 * second the ways a sequence can be broken.
 */
#include "utf8.h"

#include <gtest/gtest.h>

namespace zezo {
namespace {

TEST(Utf8, DecodesEveryLengthAndRoundTrips) {
    struct Case {
        const char* text;
        char32_t code_point;
        std::size_t length;
    };
    const Case cases[] = {
        {"A", U'A', 1},
        {"\xC3\xA9", U'é', 2},
        {"\xE2\x82\xAC", U'€', 3},
        {"\xF0\x90\x90\x80", U'\U00010400', 4},
        {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
    };
    for (const auto& c : cases) {
        // Each text holds a single character, so the decoded length must equal the whole text's
        // size.
        const auto decoded = utf8::decode(c.text);
        EXPECT_TRUE(decoded.valid) << c.text;
        EXPECT_EQ(decoded.code_point, c.code_point) << c.text;
        EXPECT_EQ(decoded.length, c.length) << c.text;
        std::string encoded;
        utf8::append(encoded, c.code_point);
        EXPECT_EQ(encoded, c.text);
    }
}

TEST(Utf8, ReplacesEachBrokenPartOnce) {
    struct Case {
        std::string text;
        std::string valid;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    // A cut-short sequence that began well is replaced as one unit, so E2 82 gives one U+FFFD. In
    // ED A0 80 the A0 may not follow ED, so no valid start is longer than a byte and each of the
    // three is replaced separately.
    const Case cases[] = {
        {"plain", "plain"},
        {"a\xFF"
         "b",
         "a" + fffd + "b"},
        {"\xC3", fffd},  // cut short at the end
        {"\xE2\x82"
         "x",
         fffd + "x"},                                     // cut short: one replacement for both bytes
        {"\x80\x80", fffd + fffd},                        // stray continuation bytes
        {"\xC0\xAF", fffd + fffd},                        // overlong
        {"\xED\xA0\x80", fffd + fffd + fffd},             // surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // past U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8::to_valid(c.text), c.valid) << c.text;
        // Validity needs no column of its own: a text is valid exactly when repairing it changes
        // nothing.
        EXPECT_EQ(utf8::is_valid(c.text), c.text == c.valid) << c.text;
    }
}

}  // namespace
}  // namespace zezo
