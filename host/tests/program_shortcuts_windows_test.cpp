// Adding a program on Windows: the Start menu's Programs folders are read, and a
// chosen shortcut is copied (a program gets a shell link) into the shortcuts folder.

#include "program_shortcuts.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <fstream>

#include "platform/windows/wide_text.h"
#include "scoped_environment.h"

namespace zezo {
namespace {

namespace fs = std::filesystem;
using platform::narrow;
using testing::ScopedVariable;
using testing::TempFolder;

// Checks that Start menu shortcuts are listed and that a chosen one is copied, using real folders.
// StartMenuGroup puts entries into the machine's own Programs folders and removes them again,
// while the fixture points APPDATA at a temporary folder before a test body runs, so copies land
// there. The path of a listed entry is what goes on to add_program, so listing and adding are
// tried as one chain.
fs::path known_folder(const KNOWNFOLDERID& id) {
    PWSTR folder = nullptr;
    fs::path found;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &folder))) found = folder;
    CoTaskMemFree(folder);
    return found;
}

// A group folder of the test's own in one of the Programs folders, removed after.
class StartMenuGroup {
public:
    explicit StartMenuGroup(const KNOWNFOLDERID& id) : path_(known_folder(id) / L"Zezo test group") {
        fs::create_directories(path_);
    }
    ~StartMenuGroup() {
        // Taking an error code keeps remove_all from throwing, which inside a destructor would end
        // the whole test program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    StartMenuGroup(const StartMenuGroup&) = delete;
    StartMenuGroup& operator=(const StartMenuGroup&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The temporary stream closes at the end of the statement, so the bytes are on file before the
// next line runs.
void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class AddProgram : public ::testing::Test {
protected:
    TempFolder roaming;
    // Needs roaming declared above it: members are initialised in order, and both this and folder
    // read its path.
    ScopedVariable appdata{"APPDATA", narrow(roaming.path().native())};
    fs::path folder = roaming.path() / L"tolvane" / L"shortcuts";
};

TEST_F(AddProgram, ListsTheUsersAndAllUsersProgramsAndCopiesAChosenShortcut) {
    const StartMenuGroup user(FOLDERID_Programs);
    const StartMenuGroup all_users(FOLDERID_CommonPrograms);
    write(user.path() / L"Zezo Writer.lnk", "writer link");
    write(all_users.path() / L"Zezo Årbok.LNK", "yearbook link");
    // Shares the "Zezo" prefix, so it would raise the count below to 3 if it were listed.
    write(all_users.path() / L"Zezo readme.txt", "not a shortcut");

    std::vector<ShortcutEntry> ours;
    const auto listed = list_installed_programs(std::chrono::hours(1));
    ASSERT_TRUE(listed.ok()) << listed.error();
    for (const auto& entry : listed.value())
        if (entry.name.starts_with("Zezo")) ours.push_back(entry);
    ASSERT_EQ(ours.size(), 2u);
    EXPECT_EQ(ours[0].name, "Zezo Writer");
    EXPECT_EQ(ours[0].path, narrow((user.path() / L"Zezo Writer.lnk").native()));
    EXPECT_EQ(ours[1].name, "Zezo Årbok");

    // The same shortcut is added twice: the second copy must get " (2)" before its extension
    // instead of replacing the first.
    for (const char* expected : {"Zezo Writer.lnk", "Zezo Writer (2).lnk"}) {
        auto added = add_program(ours[0].path);
        ASSERT_TRUE(added.ok()) << added.error();
        const fs::path copy = folder / platform::widen(expected);
        EXPECT_EQ(added.value().path, narrow(copy.native()));
        EXPECT_EQ(testing::read_file(copy), "writer link");
    }
}

TEST_F(AddProgram, GivesAProgramAShellLink) {
    TempFolder programs;
    const fs::path program = programs.path() / L"Tool.exe";
    write(program, "MZ");
    auto added = add_program(narrow(program.native()));
    ASSERT_TRUE(added.ok()) << added.error();
    EXPECT_EQ(added.value().name, "Tool");
    EXPECT_TRUE(fs::is_regular_file(folder / L"Tool.lnk"));
    EXPECT_FALSE(fs::exists(folder / L"Tool.lnk.partial"));
}

}  // namespace
}  // namespace zezo
