#include "platform/font_families.h"

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zezo::platform {
namespace {

// Fontconfig keeps its configuration for the life of the process; it is freed at the
// end so that the leak checker sees only what the code under test leaves.
class FontconfigEnd : public ::testing::Environment {
public:
    void TearDown() override { FcFini(); }
};
[[maybe_unused]] const auto* const fontconfig_end = ::testing::AddGlobalTestEnvironment(new FontconfigEnd);

// The family fontconfig gives when nothing is asked for: installed on any desktop.
std::string default_family() {
    FcPattern* pattern = FcPatternCreate();
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* family = nullptr;
    std::string name = match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch
                           ? reinterpret_cast<const char*>(family)
                           : "";
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return name;
}

TEST(FontFamilyInstalled, IsTrueOnlyForFamiliesTheConfigurationHas) {
    const auto installed = default_family();
    ASSERT_FALSE(installed.empty());
    EXPECT_TRUE(font_family_installed(installed));
    EXPECT_FALSE(font_family_installed("Zezo No Such Family"));
    // Generic names only reach the configuration's default; the page's own rules take them.
    EXPECT_FALSE(font_family_installed("sans-serif"));
}

// Before fontconfig first runs in this process (each test runs in a process of its own).
TEST(FontFamilyInstalled, FollowsStrongAliasesButNotWeakOnes) {
    const auto folder = std::filesystem::temp_directory_path() / ("zezo-fonts-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto config = folder / "fonts.conf";
    const auto alias = [](const char* binding, const char* name) {
        return std::string("<alias binding=\"") + binding + "\"><family>" + name +
               "</family><accept><family>DejaVu Sans</family></accept></alias>";
    };
    std::ofstream(config) << "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">"
                             "<fontconfig><include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>"
                          << alias("same", "Zezo Same") << alias("weak", "Zezo Weak") << "</fontconfig>";
    ASSERT_EQ(::setenv("FONTCONFIG_FILE", config.c_str(), 1), 0);

    if (!font_family_installed("DejaVu Sans")) GTEST_SKIP() << "DejaVu Sans is not installed";
    EXPECT_TRUE(font_family_installed("Zezo Same"));
    EXPECT_FALSE(font_family_installed("Zezo Weak"));
    ::unsetenv("FONTCONFIG_FILE");
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace zezo::platform
