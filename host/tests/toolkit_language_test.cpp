// The toolkits' own texts in the language of the host's texts, on an English system:
// GTK's (through glibc's gettext, as GTK's dialogs look them up) and wx's, from the
// catalogs Debian's packages install (libgtk-3-common, wx3.2-i18n); on Windows
// (under Wine) wx's alone.
#include "shell/toolkit_language.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>

#include <wx/init.h>
#include <wx/translation.h>

#ifdef __WXGTK__
#include <glib.h>

#include "platform/own_environment.h"
#endif
#include "scoped_environment.h"
#include "utf8.h"

namespace zezo::shell {
namespace {

struct Case {
    const char* language;
    const char* gtk_cancel;  // the file chooser's and the message boxes' button; nullptr: not English
    const char* wx_cancel;   // wx's stock label
};
const Case cases[] = {
    {"de", "_Abbrechen", "Abbrechen"}, {"fr", "A_nnuler", "Annuler"},
    {"ko", nullptr, "Cancel"},  // wx has no Korean: English, nothing left of French
    {"", "_Cancel", "Cancel"},         {"de", "_Abbrechen", "Abbrechen"},
};

#ifdef __WXGTK__
std::string gtk_text(const char* message) { return g_dgettext("gtk30", message); }
#endif
std::string wx_text(const char* message) { return wxGetTranslation(message).utf8_string(); }

TEST(ToolkitLanguage, FollowsTheHostsLanguageOnAnEnglishSystem) {
#ifdef __WXGTK__
    // The process as wx leaves it: the C locale throughout.
    testing::ScopedVariable lang("LANG", "en_US.UTF-8");
    testing::ScopedVariable all("LC_ALL", std::nullopt);
    testing::ScopedVariable language("LANGUAGE", std::nullopt);
#else
    // The ZIP carries wx's catalogs in locale\ beside the program; here, Debian's.
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(ZEZO_WX_CATALOGS);
#endif
    wxInitializer wx;
    ASSERT_TRUE(wx.IsOk());
    ASSERT_STREQ(std::setlocale(LC_ALL, nullptr), "C");

    prepare_toolkit_language("de");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        use_toolkit_language(c.language);
#ifdef __WXGTK__
        if (c.gtk_cancel)
            EXPECT_EQ(gtk_text("_Cancel"), c.gtk_cancel);
        else
            EXPECT_NE(gtk_text("_Cancel"), "_Cancel");
#endif
        EXPECT_EQ(wx_text("Cancel"), c.wx_cancel);
    }
#ifdef __WXGTK__
    // Only the messages and the character type moved.
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C.UTF-8");
    for (const int category : {LC_NUMERIC, LC_COLLATE, LC_TIME, LC_MONETARY})
        EXPECT_STREQ(std::setlocale(category, nullptr), "C") << category;
    // The system's error texts come in UTF-8, not turned into question marks, and
    // GLib reads them as they are.
    const std::string busy = std::strerror(EBUSY);
    EXPECT_TRUE(utf8::is_valid(busy)) << busy;
    EXPECT_EQ(busy.find('?'), std::string::npos) << busy;
    EXPECT_EQ(g_strerror(EBUSY), busy);
    // The programs we start see the user's environment.
    const auto environment = platform::environment_for_programs();
    EXPECT_TRUE(std::none_of(environment.begin(), environment.end(),
                             [](const std::string& entry) { return entry.starts_with("LANGUAGE="); }));
#endif
}

}  // namespace
}  // namespace zezo::shell
