#include "shell/toolkit_language.h"

#include <string>

#include <wx/app.h>
#include <wx/translation.h>

#include "i18n/languages.h"
#include "platform/file_names.h"

#ifdef __WXGTK__
#include <clocale>
#include <cstdlib>
#include <cstring>

#include <gtk/gtk.h>
#include <libintl.h>

#include "platform/own_environment.h"
#endif

namespace zezo::shell {

namespace {

#ifdef __WXGTK__
std::string gettext_language(std::string_view language) { return language.empty() ? "en" : std::string(language); }

// glibc's gettext takes its languages from LANGUAGE, which the programs we start
// never see (own_environment). Set before any thread runs and only replaced
// afterwards, when it changes (see set_own_environment_variable).
void use_gettext_language(std::string_view language) {
    platform::set_own_environment_variable("LANGUAGE", gettext_language(language));
    // Setting textdomain, even to the same name, makes gettext drop the translations
    // it has looked up so far.
    textdomain(textdomain(nullptr));
}

bool is_gettext_language(std::string_view language) {
    const char* current = std::getenv("LANGUAGE");
    return current && gettext_language(language) == current;
}
#endif

}  // namespace

void prepare_toolkit_language(std::string_view language) {
#ifdef __WXGTK__
    // Under the C locale glibc ignores LANGUAGE, and wx keeps GTK from setting the
    // locale, so the process runs in C. The messages move to the C locale in UTF-8
    // that glibc carries, and so does the character type: the texts glibc then
    // translates (the system's error texts among them) come in UTF-8, as GLib and
    // the host read them, not turned into question marks. Numbers, collation and
    // the rest stay as they are.
    for (const int category : {LC_CTYPE, LC_MESSAGES}) {
        const char* name = std::setlocale(category, nullptr);
        if (name && (std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0))
            std::setlocale(category, "C.UTF-8");
    }
    use_gettext_language(language);
#else
    static_cast<void>(language);  // Windows' own dialogs speak the user's Windows language.
#endif
}

void use_toolkit_language(std::string_view language) {
#ifdef __WXGTK__
    if (!is_gettext_language(language)) use_gettext_language(language);
    // Once GTK runs: wxTheApp would cast the console application of a program
    // without a window (a test) to a GUI one.
    if (const auto* app = wxAppConsole::GetInstance(); app && app->IsGUI())
        gtk_widget_set_default_direction(gtk_get_locale_direction());
#endif
    static const bool prefix_added = [] {
        // Our catalogs' folder first (on Windows, wx's catalogs are shipped there),
        // then wx's own places (on Debian, /usr/share/locale).
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(
            wxString::FromUTF8(platform::path_bytes(i18n::catalog_folder())));
        return true;
    }();
    static_cast<void>(prefix_added);
    // A new set of catalogs each time: the language's own, none kept of the last one.
    auto* translations = new wxTranslations;
    wxTranslations::Set(translations);
    translations->SetLanguage(language.empty() ? wxString("en") : wxString::FromUTF8(language.data(), language.size()));
    translations->AddStdCatalog();
}

}  // namespace zezo::shell
