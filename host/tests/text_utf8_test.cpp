#include "text_utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace zezo {
namespace {

TEST(IsValidUtf8, AcceptsWellFormedAndRejectsMalformedBytes) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"C:\\Tools\\app.exe\r\n", true},
        {"\xC3\xA9t\xC3\xA9", true},                 // é
        {"\xE2\x82\xAC", true},                      // €
        {"\xF0\x9F\x8E\xB9", true},                  // a four-byte character
        {"\xF4\x8F\xBF\xBF", true},                  // U+10FFFF
        {std::string("a\0b", 3), true},              // NUL is valid UTF-8
        {"\xFF", false},
        {"\x80", false},                             // a lone continuation byte
        {"\xC3", false},                             // cut short
        {"\xE2\x82", false},
        {"\xC0\xAF", false},                         // overlong '/'
        {"\xE0\x80\xAF", false},                     // overlong, three bytes
        {"\xED\xA0\x80", false},                     // a surrogate
        {"\xF4\x90\x80\x80", false},                 // above U+10FFFF
        {"\xC3\x28", false},                         // bad continuation
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
}

TEST(TrimUnicodeWhiteSpace, TrimsEveryWhiteSpaceCharacterAtBothEndsOnly) {
    struct Case {
        std::string text;
        std::string trimmed;
    };
    const Case cases[] = {
        {"", ""},
        {" \t\r\n\v\f", ""},
        {"  C:\\My Apps\\a b.exe \r\n", "C:\\My Apps\\a b.exe"},
        {"\xC2\x85x\xC2\xA0", "x"},                            // NEL, NO-BREAK SPACE
        {"\xE1\x9A\x80x\xE2\x80\x80\xE2\x80\x8A", "x"},        // OGHAM SPACE MARK, EN QUAD, HAIR SPACE
        {"\xE2\x80\xA8\xE2\x80\xA9x\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80", "x"},  // LS, PS, NNBSP, MMSP, ideographic
        {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},            // ZERO WIDTH SPACE is not White_Space
        {"a \t b", "a \t b"},
        {" \xFF ", "\xFF"},                                      // malformed bytes are content
        {"\xC2 x", "\xC2 x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trim_unicode_white_space(c.text), c.trimmed) << ::testing::PrintToString(c.text);
}

}  // namespace
}  // namespace zezo
