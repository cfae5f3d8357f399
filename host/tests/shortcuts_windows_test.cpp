// The shortcuts folder and launching on Windows: wide file names, the roaming folder,
// and programs started through CreateProcessW.

#include "shortcuts.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/desktop.h"
#include "platform/process.h"
#include "platform/wide_text.h"
#include "scoped_environment.h"

namespace zezo {
namespace {

namespace fs = std::filesystem;
using platform::narrow;
using platform::widen;
using testing::ScopedVariable;
using testing::TempFolder;

void touch(const fs::path& path) { std::ofstream(path) << "x"; }

class ShortcutsFolder : public ::testing::Test {
protected:
    TempFolder roaming;
    ScopedVariable appdata{"APPDATA", narrow(roaming.path().native())};
    fs::path folder = roaming.path() / L"tolvane" / L"shortcuts";
};

TEST_F(ShortcutsFolder, IsUnderAppdataJoinedWithBackslashes) {
    const std::string expected = narrow(roaming.path().native()) + "\\tolvane\\shortcuts";
    EXPECT_EQ(get_shortcuts_folder(), expected);
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST(RoamingDataFolder, WithoutAppdataIsTheKnownFolder) {
    ScopedVariable appdata{"APPDATA", std::nullopt};
    const auto found = platform::roaming_data_folder();
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->is_absolute()) << narrow(found->native());
    EXPECT_TRUE(fs::is_directory(*found)) << narrow(found->native());
}

TEST_F(ShortcutsFolder, ListsWideNamesWholeAndSorted) {
    fs::create_directories(folder);
    // Greek, Japanese and a key outside the Basic Multilingual Plane (a surrogate pair).
    const std::wstring names[] = {L"\u03b2eta.lnk", L"Alpha.URL", L"\u65e5\u672c.exe", L"\U0001F3B9 keys.exe",
                                  L"readme.txt", L"caf\u00e9 \u00c9dition.lnk"};
    for (const auto& name : names) touch(folder / name);
    fs::create_directory(folder / L"delta.lnk");

    const auto entries = scan_shortcuts_folder();
    std::vector<std::string> listed;
    for (const auto& entry : entries) {
        listed.push_back(entry.name);
        EXPECT_TRUE(fs::is_regular_file(fs::path(widen(entry.path)))) << entry.path;
        EXPECT_EQ(entry.path.rfind(get_shortcuts_folder() + "\\", 0), 0u) << entry.path;
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"Alpha", "caf\xC3\xA9 \xC3\x89" "dition", "\xCE\xB2" "eta",
                                                "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x8E\xB9 keys"}));
}

// A program that writes its command line, as Windows parsed it, to a file.
class Launch : public ShortcutsFolder {
protected:
    TempFolder scratch;
    fs::path record = scratch.path() / L"arguments.txt";

    std::vector<std::string> wait_for_record() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream file(record, std::ios::binary);
            std::vector<std::string> items;
            for (std::string item; std::getline(file, item, '\0');) items.push_back(item);
            if (!items.empty() && items.back() == "end") return {items.begin(), items.end() - 1};
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};
    }
};

}  // namespace
}  // namespace zezo
