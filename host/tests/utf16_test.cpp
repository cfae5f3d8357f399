/*
 * Checks conversion between UTF-8 and UTF-16 in both directions, including broken input. Malformed
 * UTF-8 is replaced on the way in, while unpaired surrogates pass through on the way out and are
 * left for the utf8 functions to reject or replace.
 */
#include "utf16.h"

#include <gtest/gtest.h>

#include "utf8.h"

namespace zezo {
namespace {

TEST(Utf16, RoundTripsEveryPlane) {
    const std::string texts[] = {"",
                                 "plain",
                                 "caf\xC3\xA9",
                                 "\xE2\x82\xAC 5",
                                 "\xF0\x9F\x8E\xB9 keys",
                                 "\xF4\x8F\xBF\xBF",
                                 "C:\\Users\\\xD0\x90\xD0\xBD\\tolvane"};
    for (const auto& text : texts) EXPECT_EQ(utf16::to_utf8(utf16::from_utf8(text)), text) << text;
    // U+1F3B9 less 0x10000 is 0xF3B9: its top ten bits, 0x3C, give 0xD83C and its low ten, 0x3B9,
    // give 0xDFB9.
    EXPECT_EQ(utf16::from_utf8("\xF0\x9F\x8E\xB9"), std::u16string({0xD83C, 0xDFB9}));
}

TEST(Utf16, BrokenUtf8BecomesReplacementCharacters) {
    // The literal is split so that b is not read as another hex digit of the escape. The cut-short
    // E2 82 yields one U+FFFD, not two.
    EXPECT_EQ(utf16::from_utf8("a\xFF"
                               "b\xE2\x82"),
              std::u16string({u'a', 0xFFFD, u'b', 0xFFFD}));
}

TEST(Utf16, LoneSurrogatesSurviveAsTextThatIsNotValid) {
    struct Case {
        std::u16string wide;
        std::string bytes;
    };
    const Case cases[] = {
        {{u'a', 0xD800}, "a\xED\xA0\x80"},  // high surrogate at the end
        {{0xDC00, u'b'},
         "\xED\xB0\x80"
         "b"},                                           // low surrogate first
        {{0xDC00, 0xD800}, "\xED\xB0\x80\xED\xA0\x80"},  // a pair in the wrong order
    };
    for (const auto& c : cases) {
        const std::string bytes = utf16::to_utf8(c.wide);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_FALSE(utf8::is_valid(bytes));
        // Surrogates encode with the lead byte ED, and U+FFFD is EF BF BD, so no ED may remain.
        EXPECT_EQ(utf8::to_valid(bytes).find("\xED"), std::string::npos) << "becomes U+FFFD";
    }
}

}  // namespace
}  // namespace zezo
