/*
 * Checks two halves of the shortcut handling: add_program, which puts a launcher, shortcut or
 * program into the shortcuts folder, and list_installed_programs, which gathers the entries a menu
 * would offer. Both run on real files in temporary folders, to which environment variables point
 * the code. The adding tests compare the entry returned with what is then on disk, and refusals
 * with their exact message. The listing tests use a prepared tree, or a lister passed in to
 * control time and order.
 */
#include "program_shortcuts.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <fstream>
#include <future>
#include <memory>

#include "child_processes.h"
#include "pad_process.h"
#include "scoped_environment.h"

namespace zezo {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScopedVariable;
using testing::TempFolder;

// The stream is a temporary and is closed at the end of its statement, so the permissions are set
// on a finished file. Setting them outright makes them independent of the umask, which matters as
// the tests rely on the executable bit.
void write(const fs::path& path, const std::string& text, fs::perms permissions = fs::perms(0644)) {
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, permissions);
}

const std::string entry_text = "[Desktop Entry]\nType=Application\nExec=true\nName=Editor\n";

// The roaming folder receives the shortcuts, the installed one holds their sources. The language
// is fixed because the tests compare messages word by word. The shortcuts folder itself is not
// created here: some tests need it absent or blocked.
class AddProgram : public ::testing::Test {
protected:
    TempFolder roaming;
    TempFolder installed;
    ScopedVariable appdata{"APPDATA", roaming.path().string()};
    ScopedVariable language{"LANGUAGE", "C"};
    fs::path folder = roaming.path() / "tolvane" / "shortcuts";

    // A failure is recorded without ending the test, and the empty entry returned then fails the
    // caller's comparisons too.
    ShortcutEntry added(const fs::path& program) {
        auto result = add_program(program.string());
        if (!result) ADD_FAILURE() << result.error();
        return result ? result.value() : ShortcutEntry{};
    }
};

// Each kind becomes what the listing offers under the name it is listed by; a name
// taken is numbered before the extension, and what was there stays as it was.
TEST_F(AddProgram, PutsAShortcutOfEachKindIntoTheFolderWithoutReplacingAny) {
    write(installed.path() / "editor.desktop", entry_text);
    write(installed.path() / "tool", "#!/bin/sh\n", fs::perms(0755));
    write(installed.path() / "Notes.lnk", "shell link bytes");
    write(installed.path() / "Setup.exe", "MZ");
    write(installed.path() / "Notes.v2.lnk", "shell link bytes, version 2");
    write(installed.path() / "Site.url", "[InternetShortcut]\nURL=https://example.invalid/\n");
    fs::create_directories(folder);
    write(folder / "editor.desktop", "someone else's entry\n");
    write(folder / "tool (2)", "someone else's file\n");

    struct Case {
        const char* source;
        // The name shown. For a desktop entry it comes from its Name line and so stays "Editor"
        // however the file is numbered. For the other kinds it is the file's name without a known
        // extension.
        std::string name;
        const char* file_name;
        bool is_link;
    };
    // The rows build on one another, since each adds a file that the next one finds. "tool" is
    // free at first. The second time it is taken, and so is "tool (2)" from the setup above, which
    // leaves "tool (3)". For "Notes.v2.lnk" the number goes before the last extension only.
    const Case cases[] = {
        {"editor.desktop", "Editor", "editor (2).desktop", false},
        {"editor.desktop", "Editor", "editor (3).desktop", false},
        {"tool", "tool", "tool", true},
        {"tool", "tool (3)", "tool (3)", true},
        {"Notes.lnk", "Notes", "Notes.lnk", false},
        {"Notes.lnk", "Notes (2)", "Notes (2).lnk", false},
        {"Setup.exe", "Setup", "Setup.exe", true},
        {"Notes.v2.lnk", "Notes.v2", "Notes.v2.lnk", false},
        {"Notes.v2.lnk", "Notes.v2 (2)", "Notes.v2 (2).lnk", false},
        {"Site.url", "Site", "Site.url", false},
        {"Site.url", "Site (2)", "Site (2).url", false},
    };
    for (const auto& c : cases) {
        const auto entry = added(installed.path() / c.source);
        const auto shortcut = folder / c.file_name;
        EXPECT_EQ(entry.name, c.name) << c.file_name;
        EXPECT_EQ(entry.path, shortcut.string());
        // Looks at the link itself, while read_file below follows it. So the contents have to
        // match for links and copies alike.
        EXPECT_EQ(fs::is_symlink(shortcut), c.is_link) << c.file_name;
        if (c.is_link) {
            EXPECT_EQ(fs::read_symlink(shortcut), installed.path() / c.source);
        }
        EXPECT_EQ(read_file(shortcut), read_file(installed.path() / c.source)) << c.file_name;
    }
    EXPECT_EQ(read_file(folder / "editor.desktop"), "someone else's entry\n");
    EXPECT_EQ(read_file(folder / "tool (2)"), "someone else's file\n");
}

TEST_F(AddProgram, RefusesWhatTheListWouldNotOffer) {
    write(installed.path() / "notes.txt", "text\n");
    // Made executable so that the bit alone cannot let it pass as a program: a broken desktop
    // entry is refused all the same.
    write(installed.path() / "broken.desktop", "no entry\n", fs::perms(0755));
    // A folder with a shortcut's extension shows that the kind of file is checked and not just its
    // name.
    fs::create_directory(installed.path() / "folder.lnk");
    struct Case {
        std::string path;
        std::string reason;
    };
    const auto quoted = [&](const char* name) { return "\"" + (installed.path() / name).string() + "\""; };
    const Case cases[] = {
        {(installed.path() / "missing").string(), quoted("missing") + " does not exist."},
        {(installed.path() / "folder.lnk").string(), quoted("folder.lnk") + " is no file."},
        {(installed.path() / "notes.txt").string(), quoted("notes.txt") + " is no program, launcher or shortcut."},
        {(installed.path() / "broken.desktop").string(),
         quoted("broken.desktop") + " is no program, launcher or shortcut."},
    };
    for (const auto& c : cases) {
        const auto result = add_program(c.path);
        ASSERT_FALSE(result) << c.path;
        EXPECT_EQ(result.error(), c.reason);
    }
    EXPECT_FALSE(fs::exists(folder)) << "nothing was made";
}

// A full disk: the copy fails in the system's words, and nothing of it stays in the
// folder to be listed or started.
TEST_F(AddProgram, AFullDiskLeavesNothingInTheFolderAndSaysSo) {
    // About 30000 bytes cannot fit into the file system of 16 KiB mounted below, so the copy
    // breaks off partway.
    write(installed.path() / "big.desktop", entry_text + "Comment=" + std::string(30000, 'x') + "\n");
    const auto answer = installed.path() / "answer";
    fs::create_directories(folder);
    // The mount is made in a child process with its own mount namespace, so it disappears with the
    // child and neither this process nor the system sees it.
    const int left = testing::run_in_child([&] {
        // 100 stands for a mount that could not be made, for instance for lack of rights, and is
        // told apart from a count of files left over.
        if (testing::enter_private_mount_namespace() || ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=16k") != 0)
            return 100;
        auto result = add_program((installed.path() / "big.desktop").string());
        // Written outside the small file system: there it would find no room, and the parent could
        // not read it.
        std::ofstream(answer) << (!result ? result.error() : "added");
        return static_cast<int>(testing::entry_names(folder).size());
    });
    EXPECT_EQ(left, 0) << "files left in the full folder (100: no tmpfs)";
    EXPECT_EQ(read_file(answer), "Cannot put a shortcut into \"" + folder.string() + "\": No space left on device");
}

TEST_F(AddProgram, SaysWhyTheFolderTakesNothing) {
    write(installed.path() / "tool", "#!/bin/sh\n", fs::perms(0755));
    fs::create_directories(folder.parent_path());
    // A plain file takes the folder's place, so the system's own "Not a directory" has to reach
    // the message.
    write(folder, "a file where the folder should be\n");
    const auto result = add_program((installed.path() / "tool").string());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Cannot put a shortcut into \"" + folder.string() + "\": Not a directory");
}

// Reduces a listing to pairs that can be compared and printed. A failed listing gives an empty
// result.
std::vector<std::pair<std::string, std::string>> names_and_paths(const Result<std::vector<ShortcutEntry>>& listed) {
    std::vector<std::pair<std::string, std::string>> found;
    if (listed)
        for (const auto& entry : *listed) found.emplace_back(entry.name, entry.path);
    return found;
}

// The entries a menu would show, each once, the user's in place of the system's of
// the same name; links back up the tree and a FIFO neither hang nor repeat anything.
TEST(InstalledPrograms, ListsWhatAMenuShowsOnceEachWithoutHanging) {
    TempFolder own;
    TempFolder system;
    ScopedVariable data_home{"XDG_DATA_HOME", own.path().string()};
    ScopedVariable data_dirs{"XDG_DATA_DIRS", system.path().string()};
    // With no desktop named, an entry meant only for KDE has to be left out.
    ScopedVariable desktop{"XDG_CURRENT_DESKTOP", std::nullopt};
    ScopedVariable language{"LANGUAGE", "C"};
    const auto mine = own.path() / "applications";
    const auto theirs = system.path() / "applications";
    fs::create_directories(mine / "kde");
    fs::create_directories(theirs);
    const auto entry = [](const std::string& name, const std::string& more = "") {
        return "[Desktop Entry]\nType=Application\nExec=true\nName=" + name + "\n" + more;
    };
    // An entry in the user's folder takes the place of the system's entry with the same file name,
    // so "System Editor" must not appear.
    write(mine / "editor.desktop", entry("Editor"));
    write(theirs / "editor.desktop", entry("System Editor"));
    // Hidden=true counts as deleted: it also takes away the system's entry of that name, which by
    // itself would be listed.
    write(mine / "gone.desktop", entry("Gone", "Hidden=true\n"));
    write(theirs / "gone.desktop", entry("Deleted by the user"));
    write(mine / "helper.desktop", entry("Helper", "NoDisplay=true\n"));
    write(mine / "kde" / "tool.desktop", entry("Tool"));
    write(theirs / "viewer.desktop", entry("Viewer"));
    write(theirs / "kde-only.desktop", entry("For another desktop", "OnlyShowIn=KDE;\n"));
    write(theirs / "missing.desktop", entry("Not installed", "TryExec=/nonexistent/program\n"));
    write(theirs / "notes.txt", entry("Not an entry"));
    // Each link leads back to its own folder. With two of them a walk that follows links finds
    // twice as many paths at every level (a/a, a/b, b/a, b/b), so a limit on depth alone would not
    // end it in useful time.
    fs::create_directory_symlink(".", mine / "a");
    fs::create_directory_symlink(".", mine / "b");
    // Opening a FIFO for reading blocks until someone writes to it. Its name ends like an entry's,
    // so only a look at the kind of file keeps the listing from hanging on it.
    ASSERT_EQ(::mkfifo((mine / "pipe.desktop").c_str(), 0600), 0);

    // The generous limit keeps the time-out from hiding a slow walk: a hang would show as a hang.
    const auto listed = list_installed_programs(std::chrono::hours(1));
    ASSERT_TRUE(listed.ok()) << listed.error();
    const std::vector<std::pair<std::string, std::string>> expected{{"Editor", (mine / "editor.desktop").string()},
                                                                    {"Tool", (mine / "kde" / "tool.desktop").string()},
                                                                    {"Viewer", (theirs / "viewer.desktop").string()}};
    EXPECT_EQ(names_and_paths(listed), expected);
}

TEST(InstalledPrograms, AListingThatDoesNotEndInTimeIsReportedAndOneThatEndsIsSorted) {
    auto gate = std::make_shared<std::promise<void>>();
    // The lister blocks until the gate opens, which happens only after the call has returned, so
    // the limit of 1 ms is sure to run out. The message gives it as 1 s. Sharing the future keeps
    // the lambda copyable.
    const auto listed = list_installed_programs(std::chrono::milliseconds(1), [opened = gate->get_future().share()] {
        opened.wait();
        return std::vector<platform::InstalledProgram>{};
    });
    // Opened before the first assertion, which could leave the test early, so that the waiting
    // lister can finish in any case.
    gate->set_value();
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error(),
              "The installed programs could not be listed within 1 s. \"Other program\u2026\" still adds any program.");

    const auto quick = list_installed_programs(std::chrono::hours(1), [] {
        // Handed over in the wrong order, so the sorting has to come from list_installed_programs.
        return std::vector<platform::InstalledProgram>{{"beta", "/b.desktop"}, {"Alpha", "/a.desktop"}};
    });
    const std::vector<std::pair<std::string, std::string>> sorted{{"Alpha", "/a.desktop"}, {"beta", "/b.desktop"}};
    EXPECT_EQ(names_and_paths(quick), sorted);
}

}  // namespace
}  // namespace zezo
