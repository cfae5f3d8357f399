// The host's catalogs: the plural rules, the compiled catalog's lookups, which catalog
// a user's languages choose, and the texts translated through it.
#include "i18n/catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "i18n/languages.h"
#include "i18n/plural_rule.h"
#include "i18n/translation.h"
#include "mo_file.h"
#include "scoped_environment.h"

namespace zezo::i18n {
namespace {

using testing::forms;
using testing::mo_file;
using testing::put_catalog;
using testing::TempFolder;

// The trailing newline ends the header line, so the text can stand alone or follow another header
// line, as "Language: pl" in the lookup test. Form 1 needs a last digit of 2 to 4 outside the tens
// of 10 to 19: 22 gives form 1, since 22%100 is 22, while 12 gives form 2.
constexpr const char* polish =
    "Plural-Forms: nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && "
    "(n%100<10 || n%100>=20) ? 1 : 2);\n";

TEST(PluralRule, PicksTheFormsOfEachLanguage) {
    struct Case {
        const char* header;
        // The expected form for each entry of `numbers`, by position. A row needs all nine values,
        // because the loop indexes it without a bounds check.
        std::vector<unsigned long> forms_of_0_1_2_5_11_21_22_101_111;
    };
    // The rows also vary how the expression is written: wholly in parentheses, bare, or with only
    // its first condition in them, where a parser that stops at the first ")" would lose the rest.
    // In the six-form row 101 gives 101%100 = 1, which misses both 3 to 10 and 11 upwards and ends
    // at form 5, while 111 gives 11 and so form 4.
    const Case cases[] = {
        {"Plural-Forms: nplurals=2; plural=(n != 1);", {1, 0, 1, 1, 1, 1, 1, 1, 1}},
        {"Plural-Forms: nplurals=2; plural=(n > 1);", {0, 0, 1, 1, 1, 1, 1, 1, 1}},
        {"Plural-Forms: nplurals=1; plural=0;", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {polish, {2, 0, 1, 2, 2, 2, 1, 2, 2}},
        {"Plural-Forms: nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || "
         "n%100>=20) ? 1 : 2);",
         {2, 0, 1, 2, 2, 0, 1, 0, 2}},
        {"Plural-Forms: nplurals=3; plural=(n==1) ? 0 : (n>=2 && n<=4) ? 1 : 2;", {2, 0, 1, 2, 2, 2, 2, 2, 2}},
        {"Plural-Forms: nplurals=6; plural=n==0 ? 0 : n==1 ? 1 : n==2 ? 2 : n%100>=3 && n%100<=10 ? 3 : "
         "n%100>=11 ? 4 : 5;",
         {0, 1, 2, 3, 4, 4, 4, 5, 4}},
    };
    // Keep the order in step with the field name and the rows above. 11, 101 and 111 tell rules
    // that look at n%100 from those that look only at the last digit.
    const unsigned long numbers[] = {0, 1, 2, 5, 11, 21, 22, 101, 111};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        const auto rule = PluralRule::parse(c.header);
        ASSERT_TRUE(rule);
        for (std::size_t i = 0; i < std::size(numbers); ++i)
            EXPECT_EQ(rule->form(numbers[i]), c.forms_of_0_1_2_5_11_21_22_101_111[i]) << "n = " << numbers[i];
    }
}

// A rule that cannot be read is refused at parsing, but one that reads well and misbehaves for
// some number is kept, and form() falls back to 0. A caller can therefore use the result as an
// index into the catalog's forms.
TEST(PluralRule, RefusesWhatIsNoRuleAndStaysWithinItsForms) {
    // In order: no header, no expression, no number of forms, an operator without its right side,
    // a variable other than n, an open parenthesis, no forms at all, and a number of forms that is
    // not a number.
    for (const char* header :
         {"", "Plural-Forms: nplurals=2;", "Plural-Forms: plural=n != 1;", "Plural-Forms: nplurals=2; plural=n !=;",
          "Plural-Forms: nplurals=2; plural=m != 1;", "Plural-Forms: nplurals=2; plural=(n != 1;",
          "Plural-Forms: nplurals=0; plural=0;", "Plural-Forms: nplurals=x; plural=0;"}) {
        SCOPED_TRACE(header);
        EXPECT_FALSE(PluralRule::parse(header));
    }
    // The expression yields 7 for 7, but two forms allow only 0 and 1.
    const auto beyond = PluralRule::parse("Plural-Forms: nplurals=2; plural=n;");
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->form(7), 0u) << "a form the catalog does not have";
    // The divisor is looked at only when a form is asked for, so parsing succeeds.
    const auto divided = PluralRule::parse("Plural-Forms: nplurals=2; plural=n/0;");
    ASSERT_TRUE(divided);
    EXPECT_EQ(divided->form(3), 0u) << "a division by zero ends nothing";
}

TEST(Catalog, FindsMessagesContextsAndPluralForms) {
    // The same messages are written in both byte orders, since a compiled catalog may come from a
    // machine of either kind and its magic number tells which.
    for (const bool big_endian : {false, true}) {
        SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
        // The plural rule is the second line of the header, so it has to be found behind
        // "Language". A context is joined to its message by the byte 4, and the two together are
        // the key.
        const auto catalog =
            Catalog::parse(mo_file({{"", std::string("Language: pl\n") + polish},
                                    {"Quit", "Zakończ"},
                                    {"Untranslated", ""},
                                    {std::string("action type\4Print"), "Wpisz"},
                                    {forms({"{count} key", "{count} keys"}),
                                     forms({"{count} klawisz", "{count} klawisze", "{count} klawiszy"})}},
                                   big_endian));
        ASSERT_TRUE(catalog);
        EXPECT_EQ(catalog->find("Quit"), "Zakończ");
        EXPECT_EQ(catalog->find("Print"), std::nullopt) << "only under its context";
        EXPECT_EQ(catalog->find("action type\4Print"), "Wpisz");
        EXPECT_EQ(catalog->find("Untranslated"), std::nullopt) << "an empty translation is none";
        EXPECT_EQ(catalog->find("Missing"), std::nullopt);
        // Plural messages are looked up by their singular alone, and the number picks the form
        // through the header's rule: 1 gives form 0, 3 gives form 1 and 5 gives form 2.
        EXPECT_EQ(catalog->find_plural("{count} key", 1), "{count} klawisz");
        EXPECT_EQ(catalog->find_plural("{count} key", 3), "{count} klawisze");
        EXPECT_EQ(catalog->find_plural("{count} key", 5), "{count} klawiszy");
    }
}

TEST(Catalog, RefusesBytesThatAreNoCatalog) {
    // A catalog that parses is the base of the broken ones, so each copy differs from it in just
    // one way.
    const std::string good = mo_file({{"", "Plural-Forms: nplurals=1; plural=0;\n"}, {"Quit", "終了"}});
    std::string wrong_magic = good;
    wrong_magic[0] = 'x';
    std::string outside = good;
    // Byte 12 begins the header field that holds the offset of the table of original strings.
    outside[12] = '\x7f';  // the table of messages beyond the file
    // Each of these must be refused as a whole. The cut file still has its header and claims
    // strings that lie past its end, so the bounds need checking beyond the header too.
    for (const auto& [what, bytes] : std::vector<std::pair<const char*, std::string>>{
             {"empty", ""},
             {"too short", good.substr(0, 10)},
             {"wrong magic number", wrong_magic},
             {"table outside the file", outside},
             {"cut before its strings", good.substr(0, good.size() - 8)},
             {"a plural rule of no grammar", mo_file({{"", "Plural-Forms: nplurals=2; plural=n +;\n"}})},
         }) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(Catalog::parse(bytes));
    }
    EXPECT_TRUE(Catalog::parse(mo_file({{"", "Language: de\n"}}))) << "a header without a plural rule has English's";
}

TEST(Languages, FollowGettextsOrder) {
    struct Case {
        // A variable missing here is unset, which differs from one set to the empty string, as
        // LC_ALL is in the last row.
        std::map<std::string, std::string> variables;
        std::vector<std::string> wanted;
    };
    // LC_ALL goes before LC_MESSAGES, and that before LANG, with an empty value passed over.
    // LANGUAGE goes ahead of the locale found this way, its empty entries dropped, but counts for
    // nothing when that locale is C or POSIX. So "ja:fr::de" with LANG de_DE.UTF-8 gives ja, fr,
    // de and last de_DE.UTF-8.
    const Case cases[] = {
        {{}, {}},
        {{{"LANG", "de_DE.UTF-8"}}, {"de_DE.UTF-8"}},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}}, {"fr_FR.UTF-8"}},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}, {"LC_ALL", "pl_PL.UTF-8"}}, {"pl_PL.UTF-8"}},
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "ja:fr::de"}}, {"ja", "fr", "de", "de_DE.UTF-8"}},
        {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "ja"}}, {}},
        {{{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "ja"}}, {}},
        {{{"LC_ALL", ""}, {"LANG", "POSIX"}}, {}},
    };
    for (const auto& c : cases) {
        // The lookup reads the row's map in place of the process environment, so the languages of
        // the machine running the test have no effect.
        const auto wanted = posix_languages([&](const char* name) -> std::optional<std::string> {
            const auto found = c.variables.find(name);
            if (found == c.variables.end()) return std::nullopt;
            return found->second;
        });
        EXPECT_EQ(wanted, c.wanted);
    }
    // Names run from the most to the least specific. The character set is dropped, and the
    // modifier outlasts the country: "de@euro" is tried before plain "de".
    EXPECT_EQ(catalog_names("de_DE.UTF-8@euro"), (std::vector<std::string>{"de_DE@euro", "de_DE", "de@euro", "de"}));
    EXPECT_EQ(catalog_names("pt_BR"), (std::vector<std::string>{"pt_BR", "pt"}));
    EXPECT_EQ(catalog_names("ja"), (std::vector<std::string>{"ja"}));
}

TEST(Languages, TheFirstWantedCatalogThereIsWins) {
    TempFolder folder;
    // The catalogs differ only in their text for "Quit", which therefore shows which of them was
    // loaded.
    const auto put = [&](const std::string& language, const std::string& quit) {
        put_catalog(folder.path(), language,
                    mo_file({{"", "Plural-Forms: nplurals=2; plural=n != 1;\n"}, {"Quit", quit}}));
    };
    put("de", "Beenden");
    put("pt_BR", "Sair");
    std::filesystem::create_directories(folder.path() / "fr" / "LC_MESSAGES");
    // A file in the right place that does not parse must not end the search: for fr_FR,
    // pt_BR.UTF-8 and de, the Portuguese catalog is the one found.
    std::ofstream(folder.path() / "fr" / "LC_MESSAGES" / "brenvik-zezo.mo") << "no catalog";
    struct Case {
        std::vector<std::string> wanted;
        std::optional<std::string> quit;  // nothing: English
        std::string language;             // the name it was found under
    };
    // A language falls back to its bare name but not to a sibling, so pt_PT does not take pt_BR
    // and goes on to de. English needs no catalog, so en_GB ends the search with none although de
    // is wanted next.
    const Case cases[] = {
        {{"de_AT.UTF-8"}, "Beenden", "de"}, {{"fr_FR", "pt_BR.UTF-8", "de"}, "Sair", "pt_BR"},
        {{"pt_PT", "de"}, "Beenden", "de"}, {{"en_GB", "de"}, std::nullopt, ""},
        {{"../de"}, std::nullopt, ""},      {{"sv", "fi"}, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted.front());
        const auto found = find_catalog(c.wanted, folder.path());
        EXPECT_EQ(found ? found->catalog.find("Quit") : std::nullopt, c.quit);
        EXPECT_EQ(found ? found->language : "", c.language);
    }
}

TEST(Translation, TextsFollowTheCatalogInUse) {
    // The catalog in use is shared by the whole process, so this call changes the result of every
    // lookup below until the next one.
    use_catalog(Catalog::parse(mo_file({{"", polish},
                                        {"Quit", "Zakończ"},
                                        {"Key {key} of layer {layer}", "Warstwa {layer}, klawisz {key}"},
                                        {forms({"{count} key", "{count} keys"}),
                                         forms({"{count} klawisz", "{count} klawisze", "{count} klawiszy"})}})));
    EXPECT_EQ(_("Quit"), "Zakończ");
    EXPECT_EQ(_("Open Brenvik Zezo"), "Open Brenvik Zezo") << "a message the catalog lacks stays English";
    // 22 falls under form 1 of the Polish rule, though the English pair given here has only two
    // texts.
    EXPECT_EQ(ngettext("{count} key", "{count} keys", 22), "{count} klawisze");
    // Placeholders are filled by name, so a translation may put the layer before the key.
    EXPECT_EQ(format(_("Key {key} of layer {layer}"), {{"key", "4"}, {"layer", "2"}}), "Warstwa 2, klawisz 4");
    // Besides checking the English texts, this leaves no catalog behind for the tests that run
    // later in the same process.
    use_catalog(std::nullopt);
    EXPECT_EQ(_("Quit"), "Quit");
    EXPECT_EQ(ngettext("{count} key", "{count} keys", 1), "{count} key");
    // Without a catalog the English rule holds: only 1 takes the singular, so 0 takes the plural.
    EXPECT_EQ(ngettext("{count} key", "{count} keys", 0), "{count} keys");
    EXPECT_EQ(pgettext("action type", "Print"), "Print");
    // A placeholder without a value and a brace that is never closed stay in the text as they are.
    EXPECT_EQ(format("{a} {missing} {a", {{"a", "x"}}), "x {missing} {a");
}

}  // namespace
}  // namespace zezo::i18n
