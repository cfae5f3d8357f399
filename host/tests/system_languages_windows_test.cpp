// The Windows side of the system's languages under Wine, run once per Wine user
// (windows_tests.cmake): Wine takes its user's UI language from LC_ALL, and
// ZEZO_EXPECTED_LANGUAGES says what system_languages must give (comma-separated),
// ZEZO_EXPECTED_CATALOG which of the build's catalogs the host then speaks ("": English).

#include "platform/system_languages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "i18n/languages.h"

namespace zezo::platform {
namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "(unset)";
}

TEST(SystemLanguagesWindows, AreTheUsersUiLanguagesAndChooseTheCatalog) {
    const auto languages = system_languages();
    std::string listed;
    for (const auto& language : languages) listed += (listed.empty() ? "" : ",") + language;
    EXPECT_EQ(listed, variable("ZEZO_EXPECTED_LANGUAGES")) << "LC_ALL=" << variable("LC_ALL");

    const auto found = i18n::find_catalog(languages, ZEZO_CATALOG_FOLDER);
    EXPECT_EQ(found ? found->language : "", variable("ZEZO_EXPECTED_CATALOG"));
}

}  // namespace
}  // namespace zezo::platform
