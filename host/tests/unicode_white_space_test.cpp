#include "unicode_white_space.h"

#include <gtest/gtest.h>

#include <string>

namespace zezo {
namespace {

TEST(TrimUnicodeWhiteSpace, TrimsEveryWhiteSpaceCharacterAtBothEndsOnly) {
    struct Case {
        std::string text;
        std::string trimmed;
    };
    const Case cases[] = {
        {"", ""},
        {" \t\r\n\v\f", ""},
        {"  C:\\My Apps\\a b.exe \r\n", "C:\\My Apps\\a b.exe"},
        {"\xC2\x85x\xC2\xA0", "x"},                      // NEL, NO-BREAK SPACE
        {"\xE1\x9A\x80x\xE2\x80\x80\xE2\x80\x8A", "x"},  // OGHAM SPACE MARK, EN QUAD, HAIR SPACE
        {"\xE2\x80\xA8\xE2\x80\xA9x\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80", "x"},  // LS, PS, NNBSP, MMSP, ideographic
        {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},              // ZERO WIDTH SPACE is not White_Space
        {"a \t b", "a \t b"},
        {" \xFF ", "\xFF"},  // malformed bytes are content
        {"\xC2 x", "\xC2 x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trim_unicode_white_space(c.text), c.trimmed) << ::testing::PrintToString(c.text);
}

}  // namespace
}  // namespace zezo
