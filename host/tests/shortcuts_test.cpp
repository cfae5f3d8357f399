/*
 * Tests the shortcuts folder from finding and listing it to starting what is in it. The listing
 * tests point APPDATA at a temporary folder, fill it with files, links and pipes, and compare the
 * names and paths returned. The launch tests start real processes: a recorder program, linked
 * under the names of programs and openers, leaves one record for each start, and the tests wait
 * for these records and compare their arguments. Since programs run on their own, a test has to
 * collect the records of one step before it begins the next, and most also check that no ended
 * child process is left behind.
 */
#include "shortcuts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include <dirent.h>
#include <strings.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "child_processes.h"
#include "platform/desktop.h"
#include "platform/launchers.h"
#include "scoped_environment.h"

namespace zezo {
namespace {

namespace fs = std::filesystem;
using testing::ScopedVariable;
using testing::ScopedWorkingDirectory;
using testing::TempFolder;
using testing::touch;
using testing::zombie_children_after;

// APPDATA pointing at an empty roaming folder.
class ShortcutsFolder : public ::testing::Test {
protected:
    // Members are built in this order: the folder must exist before APPDATA is pointed at it, and
    // the path below is derived from it too. The shortcuts folder itself is not created here, so
    // tests that write into it must create it first.
    TempFolder roaming;
    ScopedVariable appdata{"APPDATA", roaming.path().string()};
    fs::path folder = roaming.path() / "tolvane" / "shortcuts";
};

TEST_F(ShortcutsFolder, IsCreatedOnFirstUseAndAgainWhenDeleted) {
    EXPECT_FALSE(fs::exists(roaming.path() / "tolvane"));
    // Asking for the path is enough to create the folder, including its parent.
    EXPECT_EQ(get_shortcuts_folder(), folder.string());
    EXPECT_TRUE(fs::is_directory(folder));

    fs::remove_all(roaming.path() / "tolvane");
    // Listing creates the folder as well, so deleting it while the program runs leads to an empty
    // list and not to the fallback to the working directory.
    EXPECT_TRUE(scan_shortcuts_folder().empty());
    EXPECT_TRUE(fs::is_directory(folder));
}

// A plain file already has the folder's name. The path is still returned, and the file is neither
// removed nor replaced.
TEST_F(ShortcutsFolder, SomethingElseAtThePathIsLeftAlone) {
    fs::create_directories(folder.parent_path());
    touch(folder);
    EXPECT_EQ(shortcuts_folder_path(), folder);
    EXPECT_TRUE(fs::is_regular_file(folder));
}

// The first usable variable wins. A value is passed over if it is empty, if it is not valid UTF-8
// as with /bad\xFF, or, for XDG_DATA_HOME, if it is relative. HOME gets .local/share appended, and
// without any of the three there is no folder.
TEST(RoamingDataFolder, FallsBackFromAppdataToXdgToHome) {
    struct Case {
        const char* description;
        std::optional<std::string> appdata, xdg_data_home, home;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"APPDATA wins", "/roaming", "/xdg", "/home/u", "/roaming"},
        {"APPDATA not valid text", "/bad\xFF", "/xdg", "/home/u", "/xdg"},
        {"APPDATA empty", "", "/xdg", "/home/u", "/xdg"},
        {"XDG_DATA_HOME relative", std::nullopt, "xdg", "/home/u", "/home/u/.local/share"},
        {"only HOME", std::nullopt, std::nullopt, "/home/u", "/home/u/.local/share"},
        {"nothing", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        ScopedVariable appdata("APPDATA", c.appdata);
        ScopedVariable xdg("XDG_DATA_HOME", c.xdg_data_home);
        ScopedVariable home("HOME", c.home);
        const auto found = platform::roaming_data_folder();
        // The path is turned into text inside an optional, so that finding no folder can be
        // compared like any other result.
        EXPECT_EQ(found ? std::optional(found->string()) : std::nullopt, c.expected) << c.description;
    }
}

TEST(ShortcutsFolderWithoutAnyBase, IsRelativeToTheWorkingDirectory) {
    TempFolder work;
    ScopedWorkingDirectory cwd(work.path());
    ScopedVariable appdata("APPDATA", std::nullopt);
    ScopedVariable xdg("XDG_DATA_HOME", std::nullopt);
    ScopedVariable home("HOME", std::nullopt);
    // With no base folder the path stays relative and begins with ./, so it refers to whatever the
    // working directory is when it is used.
    EXPECT_EQ(get_shortcuts_folder(), "./tolvane/shortcuts");
    EXPECT_TRUE(fs::is_directory(work.path() / "tolvane" / "shortcuts"));
}

enum class Kind { file, folder, link_to_file, link_to_folder, broken_link };

struct Item {
    std::string name;
    Kind kind = Kind::file;
};

// What a listing entry should show, and the file it should come from. The two differ when the
// ending is dropped or when a desktop entry brings its own name.
struct Listed {
    std::string name;
    std::string file_name;
};

// The folder's listing is `expected`, in that order, with paths inside the folder.
void expect_listing(const std::vector<Listed>& expected, const std::string& description) {
    const auto listing = scan_shortcuts_folder();
    const auto prefix = get_shortcuts_folder() + fs::path::preferred_separator;
    // The sizes must agree before the loop indexes both lists. ASSERT leaves only this helper, so
    // the calling test goes on with its next case.
    ASSERT_EQ(listing.size(), expected.size()) << description;
    for (std::size_t i = 0; i < listing.size(); ++i) {
        EXPECT_EQ(listing[i].name, expected[i].name) << description << " #" << i;
        EXPECT_EQ(listing[i].path, prefix + expected[i].file_name) << description << " #" << i;
    }
}

// The targets of the links lie in the folder's parent, outside the listing, so only the link
// itself can appear in the result.
void make(const fs::path& folder, const Item& item) {
    const auto path = folder / item.name;
    switch (item.kind) {
    case Kind::file: touch(path); break;
    case Kind::folder: fs::create_directory(path); break;
    case Kind::link_to_file:
        // The target ends in .txt, which would not be listed by itself. A link such as linked.lnk
        // is therefore judged by its own name, and the target only has to be a file.
        touch(folder.parent_path() / "target.txt");
        fs::create_symlink(folder.parent_path() / "target.txt", path);
        break;
    case Kind::link_to_folder: fs::create_directory_symlink(folder.parent_path(), path); break;
    // Nothing named missing is ever made, so the link leads nowhere.
    case Kind::broken_link: fs::create_symlink(folder / "missing", path); break;
    }
}

TEST_F(ShortcutsFolder, ListsShortcutsAndProgramsSortedByLowerCasedName) {
    struct Case {
        const char* description;
        std::vector<Item> items;
        std::vector<Listed> expected;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"mixed kinds",
         {{"beta.lnk"}, {"Alpha.url"}, {"Gamma.exe"}, {"readme.txt"}, {"delta.lnk", Kind::folder}},
         {{"Alpha", "Alpha.url"}, {"beta", "beta.lnk"}, {"Gamma", "Gamma.exe"}}},
        {"extension in any case",
         {{"Notes.LNK"}, {"Tool.Exe"}, {"Doc.LN\u212A"}},
         {{"Doc", "Doc.LN\u212A"}, {"Notes", "Notes.LNK"}, {"Tool", "Tool.Exe"}}},
        {"dots",
         {{"archive.tar.exe"}, {"Tool.exe.bak"}, {".lnk"}, {"README"}, {"trailing."}, {"..lnk"}},
         {{".", "..lnk"}, {"archive.tar", "archive.tar.exe"}}},
        // Lower-cased UTF-8 byte order: ix < i̇ (İ lower-cased) < zebra < éa < Éb < öl.
        {"non-ASCII names",
         {{"Éb.lnk"}, {"ÖL.url"}, {"éa.lnk"}, {"İ.exe"}, {"Zebra.exe"}, {"ix.lnk"}},
         {{"ix", "ix.lnk"},
          {"İ", "İ.exe"},
          {"Zebra", "Zebra.exe"},
          {"éa", "éa.lnk"},
          {"Éb", "Éb.lnk"},
          {"ÖL", "ÖL.url"}}},
        {"links",
         {{"linked.lnk", Kind::link_to_file}, {"folder.lnk", Kind::link_to_folder}, {"broken.exe", Kind::broken_link}},
         {{"linked", "linked.lnk"}}},
        {"names that are not valid text", {{"bad\xFF.lnk"}, {"ext.\xFFlnk"}, {"good.lnk"}}, {{"good", "good.lnk"}}},
    };
    for (const auto& c : cases) {
        // Clears the whole roaming folder and not just the shortcuts folder, because the link row
        // also leaves a target.txt beside it.
        fs::remove_all(roaming.path());
        fs::create_directories(folder);
        for (const auto& item : c.items) make(folder, item);

        expect_listing(c.expected, c.description);
    }
}

TEST_F(ShortcutsFolder, EqualLowerCasedNamesKeepTheFileSystemOrder) {
    // Every spelling of "tool" in upper and lower case with each extension: 48 names
    // equal when lower-cased, enough that an unstable sort would shuffle them.
    fs::create_directories(folder);
    // Each of the four low bits decides whether one letter becomes upper case: 5 has bits 0 and 2
    // set and gives ToOl. Sixteen spellings with three endings each make the 48 files.
    for (int letters = 0; letters < 16; ++letters) {
        std::string stem = "tool";
        for (int i = 0; i < 4; ++i)
            if (letters & (1 << i)) stem[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(stem[i])));
        for (const char* extension : {".exe", ".lnk", ".url"}) touch(folder / (stem + extension));
    }
    // These two sort before and after the 48 equal names, which shows that the list is sorted and
    // not just passed on in file system order.
    touch(folder / "aaa.lnk");
    touch(folder / "zzz.url");

    // The file system's own order, read without std::filesystem.
    std::vector<std::string> expected{"aaa"};
    DIR* directory = opendir(folder.c_str());
    ASSERT_NE(directory, nullptr);
    while (const dirent* entry = readdir(directory)) {
        const std::string stem = fs::path(entry->d_name).stem().string();
        // Comparing length and letters leaves out the entries . and .. as well as aaa and zzz,
        // whose places in the result are fixed by hand.
        if (stem.size() == 4 && strncasecmp(stem.c_str(), "tool", 4) == 0) expected.push_back(stem);
    }
    closedir(directory);
    expected.push_back("zzz");
    // One aaa, 48 spellings of tool and one zzz. A wrong count here would mean that the
    // expectation is off, not the listing.
    ASSERT_EQ(expected.size(), 50u);

    std::vector<std::string> names;
    for (const auto& entry : scan_shortcuts_folder()) names.push_back(entry.name);
    EXPECT_EQ(names, expected);
}

TEST_F(ShortcutsFolder, ListsTheWorkingDirectoryWhenTheFolderCannotBeListed) {
    fs::create_directories(folder.parent_path());
    touch(folder);  // a file where the folder should be
    TempFolder work;
    touch(work.path() / "here.lnk");
    ScopedWorkingDirectory cwd(work.path());

    // The fallback lists the working directory with paths that begin with ./ and reports no error.
    const auto listing = scan_shortcuts_folder();
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing[0].name, "here");
    EXPECT_EQ(listing[0].path, "./here.lnk");

    // A working directory that is gone cannot be listed either.
    fs::remove_all(work.path());
    EXPECT_TRUE(scan_shortcuts_folder().empty());
}

// A file with the given text and permissions.
void write(const fs::path& path, const std::string& text, fs::perms permissions = fs::perms(0644)) {
    std::ofstream(path, std::ios::binary) << text;
    // The mode is set separately because the umask can remove bits from the mode of a newly
    // created file.
    fs::permissions(path, permissions);
}

// The keys are appended as they are, so each one needs its own line feed. The default program is
// true, which is looked up on PATH, so the entry is not dropped for naming a program that does not
// exist.
std::string application_entry(const std::string& keys, const std::string& exec = "true") {
    return "[Desktop Entry]\nType=Application\nExec=" + exec + "\n" + keys;
}

TEST_F(ShortcutsFolder, ListsTheDesktopsOwnLaunchers) {
    struct File {
        std::string name;
        std::string text;
        fs::perms permissions = fs::perms(0644);
    };
    struct Case {
        const char* description;
        // Goes into LANGUAGE, which decides which Name line of an entry is shown.
        const char* language;
        std::vector<File> files;
        std::vector<Listed> expected;
    };
    const auto executable = fs::perms(0755);
    // For de_DE the name marked de_DE beats the one marked de, which beats the plain one; an entry
    // without a name shows its file name without the ending. Sorting goes by the name shown:
    // editor.desktop comes first as Bearbeiter. An executable file keeps its ending, as in
    // run-me.sh, but an invalid .desktop file is not listed as a program, even if it is marked
    // executable.
    const Case cases[] = {
        {"names in the user's language",
         "de_DE",
         {{"files.desktop", application_entry("Name=Files\nName[de]=Dateien\n")},
          {"editor.desktop", application_entry("Name=Editor\nName[de]=Editor de\nName[de_DE]=Bearbeiter\n")},
          {"plain.desktop", application_entry("Name=Plain\nName[fr]=Simple\n")},
          {"nameless.desktop", application_entry("")},
          {"old.lnk", ""}},
         {{"Bearbeiter", "editor.desktop"},
          {"Dateien", "files.desktop"},
          {"nameless", "nameless.desktop"},
          {"old", "old.lnk"},
          {"Plain", "plain.desktop"}}},
        {"a modifier matches before the bare language",
         "sr_RS@latin",
         {{"a.desktop", application_entry("Name=Text\nName[sr]=Текст\nName[sr@latin]=Tekst\n")},
          {"b.desktop", application_entry("Name=Mail\nName[sr]=Пошта\nName[sr_RS]=Pošta RS\n")}},
         {{"Pošta RS", "b.desktop"}, {"Tekst", "a.desktop"}}},
        {"a link is listed like an Internet shortcut",
         "C",
         {{"site.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.invalid/\n"}},
         {{"Site", "site.desktop"}}},
        {"entries that are not valid are left out",
         "C",
         {{"garbage.desktop", "this is no key file\n", executable},
          {"other-group.desktop", "[Other]\nType=Application\nExec=true\nName=X\n"},
          {"other-group-first.desktop",
           "[Other]\nKey=1\n[Desktop Entry]\nType=Link\nName=X\nURL=https://example.invalid/\n"},
          {"directory.desktop", "[Desktop Entry]\nType=Directory\nName=X\n"},
          {"no-type.desktop", "[Desktop Entry]\nExec=true\nName=X\n"},
          {"missing-program.desktop", application_entry("TryExec=/no/such/program\nName=X\n")},
          {"link-without-address.desktop", "[Desktop Entry]\nType=Link\nName=X\n"}},
         {}},
        {"executable files",
         "C",
         {{"run-me.sh", "#!/bin/sh\n", executable},
          {"tool", "#!/bin/sh\n", fs::perms(0700)},
          {"notes", "not a program\n"},
          {"notes.txt", "not a program\n"}},
         {{"run-me.sh", "run-me.sh"}, {"tool", "tool"}}},
    };
    for (const auto& c : cases) {
        ScopedVariable language("LANGUAGE", c.language);
        fs::remove_all(roaming.path());
        fs::create_directories(folder);
        // Executable rows need their bits set on the real file, since the listing reads them from
        // the file system.
        for (const auto& file : c.files) write(folder / file.name, file.text, file.permissions);

        expect_listing(c.expected, c.description);
    }
    // The App area's hint names each kind listed, the desktop's own first.
    EXPECT_EQ(platform::listed_kinds(), (std::vector<std::string>{"desktop entries (.desktop)", "executable files",
                                                                  "shortcuts (.lnk, .url)", "programs (.exe)"}));
}

TEST_F(ShortcutsFolder, ListsLinksToExecutablesButNotBrokenOnesOrFolders) {
    fs::create_directories(folder);
    // The program lies outside the shortcuts folder and can be reached only through the link,
    // whose name is the one to be shown.
    write(roaming.path() / "program", "#!/bin/sh\n", fs::perms(0755));
    fs::create_symlink(roaming.path() / "program", folder / "linked");
    fs::create_symlink(folder / "missing", folder / "broken");
    fs::create_directory(folder / "bin");
    // On a folder the execute bits mean that it may be entered. Setting them shows that the bits
    // alone do not make something a program.
    fs::permissions(folder / "bin", fs::perms(0755));
    // The target has neither the .desktop ending nor execute bits. It is listed because the link's
    // name marks it as a desktop entry, while the name shown comes from the text inside.
    write(roaming.path() / "entry", application_entry("Name=Linked entry\n"));
    fs::create_symlink(roaming.path() / "entry", folder / "entry.desktop");

    std::vector<std::string> names;
    for (const auto& entry : scan_shortcuts_folder()) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"linked", "Linked entry"}));
}

// The listing takes an entry's type from the folder walk; a pipe is never opened
// (an open would wait for a writer), whatever its name or permissions.
TEST_F(ShortcutsFolder, LeavesOutPipesWithoutOpeningThem) {
    fs::create_directories(folder);
    // The names and the execute bits cover each way a file could get into the list: as a program,
    // as a desktop entry and as a shortcut.
    for (const char* name : {"pipe", "pipe.desktop", "pipe.lnk"})
        ASSERT_EQ(::mkfifo((folder / name).c_str(), 0755), 0) << name;
    write(folder / "tool", "#!/bin/sh\n", fs::perms(0755));

    std::vector<std::string> names;
    for (const auto& entry : scan_shortcuts_folder()) names.push_back(entry.name);
    EXPECT_EQ(names, std::vector<std::string>{"tool"});
    // The check of a single path must leave a pipe out as well, not only the walk through the
    // folder.
    EXPECT_FALSE(listed_entry(folder / "pipe").has_value());
}

// Launches go through the real process start. A recorder program stands in for
// the programs started and for the desktop's opener, found first on PATH.
struct Record {
    // The first two items the recorder writes, followed by the arguments it was started with;
    // argv[0] tells under which name it was called.
    std::string working_directory;
    std::string open_descriptors;
    std::vector<std::string> argv;
};

class Launch : public ShortcutsFolder {
protected:
    TempFolder records;
    TempFolder bin;
    TempFolder apps;
    TempFolder work;
    // Environment variables pass on to started programs, which is how the recorder can learn where
    // its records belong.
    ScopedVariable records_variable{"ZEZO_LAUNCH_RECORDS", records.path().string()};
    // The test's own folder comes first, so the openers linked there are found before installed
    // ones. The former PATH stays behind it, for other programs such as true. It is read before
    // the variable is replaced.
    ScopedVariable path_variable{"PATH", bin.path().string() + ":" + std::getenv("PATH")};
    // Started programs inherit this empty folder as their working directory, so a file created
    // under a relative name would show up in it.
    ScopedWorkingDirectory cwd{work.path()};

    void SetUp() override {
        fs::create_symlink(LAUNCH_RECORDER, bin.path() / platform::shortcut_opener());
        // On a desktop where one program opens both, the link already exists, and creating it
        // again would throw.
        if (platform::folder_opener() != platform::shortcut_opener()) {
            fs::create_symlink(LAUNCH_RECORDER, bin.path() / platform::folder_opener());
        }
    }

    // A program in the apps folder under the given name.
    std::string program(const std::string& name) {
        // The recorder runs under the given name, so its argv[0] tells which program was meant. A
        // name can be used only once in a test, as a second link of the same name would throw.
        fs::create_symlink(LAUNCH_RECORDER, apps.path() / name);
        return (apps.path() / name).string();
    }

    // Waits (real time: the programs run on their own) until `count` records exist.
    std::vector<Record> wait_for_records(std::size_t count) {
        // When the time is up, whatever has been found is returned, so the caller must check the
        // number before it indexes the result.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::vector<Record> found;
        while (std::chrono::steady_clock::now() < deadline) {
            // Each pass reads the folder again from the start; keeping earlier results would count
            // the same record twice.
            found.clear();
            for (const auto& entry : fs::directory_iterator(records.path())) {
                if (entry.path().extension() == ".partial") continue;
                std::ifstream file(entry.path(), std::ios::binary);
                std::vector<std::string> items;
                // The items are separated by zero bytes, the one byte that cannot occur in an
                // argument, so spaces, quotes and line feeds come through unchanged.
                for (std::string item; std::getline(file, item, '\0');) items.push_back(item);
                // A record needs at least the working directory and the descriptor list. A shorter
                // one is left for a later pass, and the slices below rely on two items being
                // there.
                if (items.size() < 2) continue;
                found.push_back({items[0], items[1], {items.begin() + 2, items.end()}});
            }
            // Extra records found in the same pass are returned too, so a start too many can show
            // up as a wrong size.
            if (found.size() >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Removes the records just read, so that the next wait counts only starts made after this
        // one.
        for (const auto& entry : fs::directory_iterator(records.path())) fs::remove(entry.path());
        return found;
    }
};

// A started program is not waited for, yet once it has ended it lingers as no zombie.
void expect_no_zombie_left() {
    // An ended program may take a moment to be reaped, so the check allows up to five seconds for
    // it.
    EXPECT_EQ(zombie_children_after(std::chrono::seconds(5)), std::vector<int>{})
        << "a started program was never reaped";
}

TEST_F(Launch, StartsProgramsAndHandsShortcutsToTheOpener) {
    // A shell would split this name at the spaces and run the two touch commands. Passed on as one
    // argument, it is just an odd name.
    const std::string hostile_folder = (apps.path() / "we ird 'q' \"d\" ; $(touch pwned) `touch pwned2`").string();
    fs::create_directory(hostile_folder);
    struct Case {
        std::string path;
        std::vector<std::string> argv;
    };
    const std::string opener = platform::shortcut_opener();
    const std::string tool = program("Tool.exe");
    const std::string hostile_program = program("-x; $(touch pwned) `touch pwned2` 'q' \"d\" & y.exe");
    // A program is started directly, with its path as argv[0]. Names ending in .lnk or .url, in
    // any letter case, go to the opener as a single argument, unchanged even if they begin with a
    // dash. These shortcut files need not exist, because only the handing over is tested.
    const Case cases[] = {
        {tool, {tool}},
        {hostile_program, {hostile_program}},
        {"/shortcuts/Notes.LNK", {opener, "/shortcuts/Notes.LNK"}},
        {"/shortcuts/Site.url", {opener, "/shortcuts/Site.url"}},
        {"/shortcuts/Doc.Lnk", {opener, "/shortcuts/Doc.Lnk"}},
        {hostile_folder + "/Site.url", {opener, hostile_folder + "/Site.url"}},
        {"-rf $(touch pwned); `touch pwned2`.lnk", {opener, "-rf $(touch pwned); `touch pwned2`.lnk"}},
    };
    for (const auto& c : cases) {
        launch_app(c.path);
        // Each start is collected before the next, so a record can be matched to its row.
        const auto found = wait_for_records(1);
        ASSERT_EQ(found.size(), 1u) << c.path;
        EXPECT_EQ(found[0].argv, c.argv);
        EXPECT_EQ(found[0].working_directory, work.path().string());
        expect_no_zombie_left();
    }
    // The commands hidden in the names use relative paths, so running one would have left a file
    // in the working directory.
    EXPECT_TRUE(fs::is_empty(work.path())) << "something ran a shell";
    EXPECT_FALSE(fs::exists(apps.path() / "pwned"));
}

TEST_F(Launch, StartsNothingForAnEmptyOrMissingPath) {
    // That nothing starts cannot be waited for. A last start that must work gives the test
    // something to wait for, and its record must be the only one.
    const auto sentinel = program("sentinel.exe");
    launch_app("");
    launch_app((apps.path() / "missing.exe").string());
    launch_app("no-such-program-on-path");
    launch_app(sentinel);
    const auto found = wait_for_records(1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].argv, std::vector<std::string>{sentinel});
    expect_no_zombie_left();
}

// How a start went, as the activity tells it: told by the system at the start itself,
// the program never waited for.
TEST_F(Launch, TellsWhetherEachStartWentAndWhyNot) {
    using Result = LaunchOutcome::Result;
    const std::string tool = program("Tool.exe");
    const auto not_executable = apps.path() / "notes.txt";
    write(not_executable, "just text\n", fs::perms(0644));
    const auto no_program = apps.path() / "script";
    // The file may be executed, but the system cannot tell how. The execvp family would hand such
    // a file to a shell; the expected error shows that this does not happen here.
    write(no_program, "no interpreter line, no machine code\n", fs::perms(0755));
    const auto gone = apps.path() / "gone.desktop";
    // The entry itself is fine, but its program does not exist. The detail must therefore name
    // removed-program and not the .desktop file.
    write(gone, application_entry("Name=Gone\n", (apps.path() / "removed-program").string() + " --x"), fs::perms(0755));
    const auto unmarked = apps.path() / "unmarked.desktop";
    // The program in this entry does exist. The start is refused only because the file lies in an
    // ordinary folder and is not marked executable.
    write(unmarked, application_entry("Name=Unmarked\n", tool), fs::perms(0644));
    const auto broken = apps.path() / "broken.desktop";
    write(broken, "not a desktop entry\n", fs::perms(0755));
    struct Case {
        std::string path;
        Result result;
        // Left empty where no wording is expected: an empty text is found in any string, so the
        // check then passes.
        std::string detail_has = "";
    };
    const Case cases[] = {
        {tool, Result::started},
        {"/shortcuts/Site.url", Result::started},  // the opener's start
        {"", Result::nothing_to_start},
        {(apps.path() / "missing.exe").string(), Result::not_found, "No such file"},
        {"no-such-program-on-path", Result::not_found},
        {not_executable.string(), Result::not_allowed, "Permission denied"},
        {no_program.string(), Result::not_a_program, "Exec format error"},
        {gone.string(), Result::not_found, "removed-program: No such file"},
        {unmarked.string(), Result::not_allowed, "marked executable"},
        {broken.string(), Result::not_a_program, "not a valid desktop entry"},
    };
    std::size_t started = 0;
    for (const auto& c : cases) {
        const auto outcome = start_app(c.path);
        EXPECT_EQ(outcome.result, c.result) << c.path << ": " << outcome.detail;
        EXPECT_NE(outcome.detail.find(c.detail_has), std::string::npos) << c.path << ": " << outcome.detail;
        // A process ID is given exactly when something was started, so a caller can tell the two
        // apart by it.
        EXPECT_EQ(outcome.process_id > 0, c.result == Result::started) << c.path;
        if (c.result == Result::started) ++started;
    }
    // Only the rows that claim a start count, here two: the tool and the opener. Their records
    // prove that the programs really ran.
    EXPECT_EQ(wait_for_records(started).size(), started);

    // PATH now names only the apps folder, which holds no opener. The result must differ from
    // not_found, because it is the opener that could not be started and not the shortcut that was
    // not found.
    ScopedVariable no_opener{"PATH", apps.path().string()};
    const auto opener_gone = start_app("/shortcuts/Site.url");
    EXPECT_EQ(opener_gone.result, Result::opener_failed);
    EXPECT_NE(opener_gone.detail, "");
    expect_no_zombie_left();
}

// A desktop entry's Exec line runs without a shell, its field codes expanded (no
// files handed over), in a terminal when it asks for one; a link's address goes to
// the opener; an entry that is not valid starts nothing, not even itself as a program.
TEST_F(Launch, StartsDesktopEntriesAsTheDesktopWould) {
    const std::string recorder = program("recorder");
    // The recorder under a terminal's name, at the front of PATH: an entry that asks for a
    // terminal is recorded instead of opening a window.
    fs::create_symlink(LAUNCH_RECORDER, bin.path() / "gnome-terminal");
    const std::string opener = platform::shortcut_opener();
    struct Case {
        const char* file_name;
        std::string text;
        std::vector<std::string> argv;       // empty: nothing starts
        std::string working_directory = "";  // empty: ours
    };
    // In codes.desktop, %i becomes the two arguments --icon and my icon, %c the name, %k the full
    // path of the entry, and 100%% becomes 100%. The codes that stand for files, and the others in
    // that line, vanish without leaving an empty argument. In shell.desktop the text is split at
    // spaces only, so $(touch and pwned) arrive as two plain words.
    const Case cases[] = {
        {"app.desktop",
         application_entry("Name=App\n", recorder + " --from-entry 'two words' %f"),
         {recorder, "--from-entry", "two words"}},
        {"Upper.DESKTOP", application_entry("", recorder), {recorder}},
        {"site.desktop",
         "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.invalid/a b\n",
         {opener, "https://example.invalid/a b"}},
        {"shell.desktop",
         application_entry("", recorder + " $(touch pwned) ; touch pwned2"),
         {recorder, "$(touch", "pwned)", ";", "touch", "pwned2"}},
        {"codes.desktop",
         application_entry("Name=Code's \"name\"\nIcon=my icon\n",
                           recorder + " %i %c %k 100%% %d %D %n %N %v %m %U %F %u %x"),
         {recorder, "--icon", "my icon", "Code's \"name\"", (fs::canonical(apps.path()) / "codes.desktop").string(),
          "100%"}},
        {"terminal.desktop",
         application_entry("Terminal=true\n", recorder + " in-terminal"),
         {"gnome-terminal", "--", recorder, "in-terminal"}},
        {"path.desktop",
         application_entry("Path=" + records.path().string() + "\n", recorder + " in-path"),
         {recorder, "in-path"},
         records.path().string()},
        {"missing-path.desktop", application_entry("Path=/nonexistent/folder\n", recorder), {}},
        {"invalid.desktop", "#!" + recorder + "\nno entry\n", {}},
        {"other-group-first.desktop",
         "[Other]\nKey=1\n[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.invalid/\n",
         {}},
    };
    const auto sentinel = program("sentinel");
    for (const auto& c : cases) {
        const auto path = apps.path() / c.file_name;
        // The apps folder is not one of the places entries are accepted from, so the file needs
        // the execute bits to be started at all.
        write(path, c.text, fs::perms(0755));
        launch_app(path.string());
        launch_app(sentinel);
        // The sentinel is started after each entry, so one record is expected if the entry starts
        // nothing and two if it does.
        const auto found = wait_for_records(c.argv.empty() ? 1 : 2);
        std::vector<Record> started;
        // Records are read in directory order, not in the order of the starts, so the sentinel's
        // record is recognised by its arguments.
        for (const auto& record : found)
            if (record.argv != std::vector<std::string>{sentinel}) started.push_back(record);
        if (c.argv.empty()) {
            // The message is built only when the check fails, that is when the list is not empty,
            // so started[0] exists whenever it is read.
            EXPECT_EQ(started.size(), 0u) << c.file_name << " started " << started[0].argv[0];
        } else {
            ASSERT_EQ(started.size(), 1u) << c.file_name;
            EXPECT_EQ(started[0].argv, c.argv) << c.file_name;
            EXPECT_EQ(started[0].working_directory,
                      c.working_directory.empty() ? work.path().string() : c.working_directory)
                << c.file_name;
        }
    }
    expect_no_zombie_left();
    EXPECT_FALSE(fs::exists(work.path() / "pwned"));
    EXPECT_FALSE(fs::exists(work.path() / "pwned2"));
}

// A desktop entry runs a command line of its own, so one the pad names is started
// only where desktops trust launchers: the shortcuts folder and the applications
// folders, which only the user or the system fill, or a file the user owns and has
// made executable. Another user's entry planted elsewhere starts nothing.
TEST_F(Launch, StartsDesktopEntriesOnlyFromTrustedPlacesOrMarkedByTheUser) {
    // Only root may give a file to another user, so without root the test is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "another user's entry needs root";
    constexpr uid_t other = 4321;
    TempFolder data_home;
    TempFolder system_data;
    TempFolder shared;
    // The mode of a folder like /tmp: anyone may create files in it, while the sticky bit keeps
    // users from deleting those of others.
    ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
    ScopedVariable data_home_variable{"XDG_DATA_HOME", data_home.path().string()};
    // Of the two entries only the second is absolute. Its slash at the end must not keep the
    // applications folder below it from being recognised.
    ScopedVariable data_dirs_variable{"XDG_DATA_DIRS", "relative/share:" + system_data.path().string() + "/"};
    fs::create_directories(folder);
    fs::create_directories(data_home.path() / "applications" / "vendor");
    fs::create_directories(system_data.path() / "applications");
    // The relative folder really exists below the working directory, so the entry in it is refused
    // by rule and not because the path leads nowhere.
    fs::create_directories(work.path() / "relative" / "share" / "applications");
    const std::string recorder = program("recorder");
    const std::string sentinel = program("sentinel");

    struct Case {
        const char* what;
        fs::path file;
        unsigned mode;
        uid_t owner;
        bool started;
    };
    // Outside the accepted folders an entry needs both the right owner and the execute bit: either
    // one alone is not enough. Inside them neither matters, nor does a subfolder such as vendor.
    // The last path begins with the shortcuts folder but leaves it through three parent steps, so
    // comparing the text of the path alone would wrongly accept it.
    const Case cases[] = {
        {"another user's entry in a shared folder", shared.path() / "notes.desktop", 0644, other, false},
        {"another user's executable entry", shared.path() / "run.desktop", 0755, other, false},
        {"our own entry, not executable", shared.path() / "mine.desktop", 0644, ::geteuid(), false},
        {"our own executable entry", shared.path() / "marked.desktop", 0744, ::geteuid(), true},
        {"in the shortcuts folder", folder / "copied.desktop", 0644, other, true},
        {"in the user's applications folder", data_home.path() / "applications" / "vendor" / "a.desktop", 0644, other,
         true},
        {"in a system applications folder", system_data.path() / "applications" / "b.desktop", 0644, other, true},
        {"in a relative data folder, which does not count", work.path() / "relative/share/applications/c.desktop", 0644,
         other, false},
        {"out of the shortcuts folder by its parent",
         folder / ".." / ".." / ".." / shared.path().filename() / "notes.desktop", 0644, other, false},
    };
    for (const auto& c : cases) {
        // The file's stem is passed as an argument, so the record shows which entry was started.
        const std::string tag = fs::path(c.file).stem().string();
        write(c.file, application_entry("Name=Entry\n", recorder + " " + tag), fs::perms(c.mode));
        ASSERT_EQ(::chown(c.file.c_str(), c.owner, 0), 0) << c.what;
        ASSERT_EQ(::chmod(c.file.c_str(), c.mode), 0) << c.what;
        launch_app(c.file.string());
        launch_app(sentinel);
        using Starts = std::vector<std::vector<std::string>>;
        Starts started;
        for (const auto& record : wait_for_records(c.started ? 2 : 1))
            if (record.argv != std::vector<std::string>{sentinel}) started.push_back(record.argv);
        const Starts expected = c.started ? Starts{{recorder, tag}} : Starts{};
        EXPECT_EQ(started, expected) << c.what;
    }
    expect_no_zombie_left();
}

// Links back up the tree in the user's applications folder (a -> ., b -> .) make a
// walk of it endless: neither listing an entry of the shortcuts folder nor launching
// one walks the applications folders. Both run in a child, which a hang would keep
// past its bound.
TEST_F(Launch, DesktopEntriesAreListedAndStartedWithoutWalkingTheApplicationFolders) {
    TempFolder data_home;
    TempFolder system_data;
    ScopedVariable data_home_variable{"XDG_DATA_HOME", data_home.path().string()};
    ScopedVariable data_dirs_variable{"XDG_DATA_DIRS", system_data.path().string()};
    ScopedVariable language("LANGUAGE", "C");
    const auto applications = data_home.path() / "applications";
    fs::create_directories(applications);
    // With two links back to the same folder the number of paths doubles at each level: 2, 4, 8
    // and so on. Following them all would not end in any useful time.
    fs::create_directory_symlink(".", applications / "a");
    fs::create_directory_symlink(".", applications / "b");
    fs::create_directories(folder);
    const std::string recorder = program("recorder");
    write(folder / "entry.desktop", application_entry("Name=Entry\n", recorder + " from-shortcuts %f"));
    write(applications / "installed.desktop", application_entry("Name=Installed\n", recorder + " from-applications"));

    // The child returns 0 when done and 1 for a wrong listing; the result is empty if it is still
    // running after five seconds. The programs it starts still leave their records in the shared
    // folder, where the test reads them afterwards.
    const auto left = testing::run_in_child_within(
        [&] {
            const auto listing = scan_shortcuts_folder();
            if (listing.size() != 1 || listing[0].name != "Entry") return 1;
            launch_app((folder / "entry.desktop").string());
            // This entry lies directly in the applications folder and is not marked executable, so
            // it starts only if that place is recognised, which must work without a walk.
            launch_app((applications / "installed.desktop").string());
            return 0;
        },
        std::chrono::seconds(5));
    ASSERT_EQ(left, std::optional(0)) << "nothing: still running after 5 s; 1: listed wrongly";
    std::vector<std::vector<std::string>> started;
    for (const auto& record : wait_for_records(2)) started.push_back(record.argv);
    // The two programs run side by side and their records come in no fixed order, so they are
    // sorted before comparing.
    std::sort(started.begin(), started.end());
    EXPECT_EQ(started,
              (std::vector<std::vector<std::string>>{{recorder, "from-applications"}, {recorder, "from-shortcuts"}}));
}

TEST_F(Launch, KeepsNoDescriptorOpenInTheProgram) {
    const int inheritable = ::open("/dev/null", O_RDONLY);  // no close-on-exec, like a serial port might be
    // Also fails if the file could not be opened. A number of 3 or more keeps the descriptor apart
    // from the standard streams 0 to 2.
    ASSERT_GE(inheritable, 3);
    launch_app(program("Tool.exe"));
    const auto found = wait_for_records(1);
    ::close(inheritable);
    ASSERT_EQ(found.size(), 1u);
    // The descriptor above would normally pass on to a started program, so an empty list shows
    // that the launch closes it on the way.
    EXPECT_EQ(found[0].open_descriptors, "");
}

TEST_F(Launch, RunsFromSeveralThreadsAtOnce) {
    const auto tool = program("Tool.exe");
    std::vector<std::thread> threads;
    // The threads share tool by reference, which holds because all of them are joined before the
    // test ends.
    for (int i = 0; i < 8; ++i) threads.emplace_back([&] { launch_app(tool); });
    for (auto& thread : threads) thread.join();
    // Each of the eight launches must leave its own record; a start lost between threads would let
    // the wait run into its deadline.
    EXPECT_EQ(wait_for_records(8).size(), 8u);
    expect_no_zombie_left();
}

TEST_F(Launch, OpeningTheFolderRecreatesItFirst) {
    open_shortcuts_folder();
    // Collects the record of the first opening, so that the one read further down belongs to the
    // second.
    ASSERT_EQ(wait_for_records(1).size(), 1u);

    fs::remove_all(roaming.path() / "tolvane");
    open_shortcuts_folder();
    // The folder must be there as soon as the call returns, without waiting for the opener.
    EXPECT_TRUE(fs::is_directory(folder));
    const auto found = wait_for_records(1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].argv, (std::vector<std::string>{platform::folder_opener(), folder.string()}));
    expect_no_zombie_left();
}

}  // namespace
}  // namespace zezo
