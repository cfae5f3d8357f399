#include "unicode_case.h"

#include <gtest/gtest.h>

namespace zezo {
namespace {

TEST(ToLower, FollowsFullUnicodeLowerCasing) {
    struct Case {
        const char* text;
        const char* lower;
    };
    const Case cases[] = {
        {"Hello WORLD 42", "hello world 42"},
        {"ÀÉÎÕÜ", "àéîõü"},
        {"İstanbul", "i\u0307stanbul"},  // one character becomes two
        {"ẞ", "ß"},
        {"ǅ", "ǆ"},       // title-case digraph
        {"\u212A", "k"},  // Kelvin sign
        {"\u2126", "ω"},  // Ohm sign
        {"ⅠⅫⒶＡＢ", "ⅰⅻⓐａｂ"},
        {"\u1C90", "\u10D0"},          // Georgian Mtavruli
        {"\u13A0", "\uAB70"},          // Cherokee
        {"\U00010400", "\U00010428"},  // Deseret, four bytes
        {"already lower ß", "already lower ß"},
    };
    for (const auto& c : cases) EXPECT_EQ(to_lower(c.text), c.lower) << c.text;
}

TEST(ToLower, CapitalSigmaBecomesFinalAtTheEndOfAWord) {
    struct Case {
        const char* text;
        const char* lower;
    };
    const Case cases[] = {
        {"ΟΔΥΣΣΕΥΣ", "οδυσσευς"},
        {"ΑΣ Α", "ας α"},
        {"ΑΣ1", "ας1"},
        {"ΑΣ'", "ας'"},
        {"Α.Σ", "α.ς"},                // a case-ignorable full stop is looked past
        {"Α'Σ\u0301Α", "α'σ\u0301α"},  // a cased letter after the marks: not final
        {"Σ", "σ"},                    // nothing cased before it
        {"ΑΣΑ", "ασα"},
    };
    for (const auto& c : cases) EXPECT_EQ(to_lower(c.text), c.lower) << c.text;
}

TEST(ToLower, ReplacesInvalidText) {
    EXPECT_EQ(to_lower("A\xFF"
                       "B"),
              "a\xEF\xBF\xBD"
              "b");
}

}  // namespace
}  // namespace zezo
