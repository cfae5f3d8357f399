/*
 * Adds programs from one temporary folder to a shortcuts folder inside another and checks what
 * lands there. The fixture points APPDATA at the second folder, write plants source files and
 * files already in the way, and add_program answers with either the new entry or a sentence saying
 * why not. The tests cover the naming and form of each kind of shortcut, the sources that are
 * refused, and a shortcuts folder that cannot be made.
 */
#include "program_shortcuts.h"

#include <gtest/gtest.h>

#include <fstream>

#include "scoped_environment.h"

namespace zezo {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScopedVariable;
using testing::TempFolder;

// The permissions are set after writing, as the stream creates the file with the process's default
// mode, without execute permission.
void write(const fs::path& path, const std::string& text, fs::perms permissions = fs::perms(0644)) {
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, permissions);
}

const std::string entry_text = "[Desktop Entry]\nType=Application\nExec=true\nName=Editor\n";

// The variables and folder are built from the temporary folders' paths, so those are declared
// first. The shortcuts folder itself is not created here: tests that need it there beforehand make
// it.
class AddProgram : public ::testing::Test {
protected:
    TempFolder roaming;
    TempFolder installed;
    ScopedVariable appdata{"APPDATA", roaming.path().string()};
    ScopedVariable language{"LANGUAGE", "C"};
    fs::path folder = roaming.path() / "tolvane" / "shortcuts";

    // On a refusal this records the reason as a test failure and returns an empty entry, so the
    // caller's comparisons fail too and the remaining cases still run.
    ShortcutEntry added(const fs::path& program) {
        auto result = add_program(program.string());
        if (auto* failure = std::get_if<std::string>(&result)) ADD_FAILURE() << *failure;
        return std::get_if<ShortcutEntry>(&result) ? std::get<ShortcutEntry>(result) : ShortcutEntry{};
    }
};

// Each kind becomes what the listing offers under the name it is listed by; a name
// taken is numbered before the extension, and what was there stays as it was.
TEST_F(AddProgram, PutsAShortcutOfEachKindIntoTheFolderWithoutReplacingAny) {
    write(installed.path() / "editor.desktop", entry_text);
    write(installed.path() / "tool", "#!/bin/sh\n", fs::perms(0755));
    write(installed.path() / "Notes.lnk", "shell link bytes");
    write(installed.path() / "Setup.exe", "MZ");
    fs::create_directories(folder);
    write(folder / "editor.desktop", "someone else's entry\n");
    write(folder / "tool (2)", "someone else's file\n");

    struct Case {
        const char* source;
        std::string name;
        const char* file_name;
        bool is_link;
    };
    // The order matters, as each case finds the files left by those before it. "editor.desktop" is
    // taken from the start, so the copies become (2) and (3). "tool" is free the first time; the
    // second time both it and the planted "tool (2)" are taken, which gives "tool (3)". A desktop
    // entry keeps the name from its Name line, while the others are listed by their numbered file
    // name.
    const Case cases[] = {
        {"editor.desktop", "Editor", "editor (2).desktop", false},
        {"editor.desktop", "Editor", "editor (3).desktop", false},
        {"tool", "tool", "tool", true},
        {"tool", "tool (3)", "tool (3)", true},
        {"Notes.lnk", "Notes", "Notes.lnk", false},
        {"Notes.lnk", "Notes (2)", "Notes (2).lnk", false},
        {"Setup.exe", "Setup", "Setup.exe", true},
    };
    for (const auto& c : cases) {
        const auto entry = added(installed.path() / c.source);
        const auto shortcut = folder / c.file_name;
        EXPECT_EQ(entry.name, c.name) << c.file_name;
        EXPECT_EQ(entry.path, shortcut.string());
        EXPECT_EQ(fs::is_symlink(shortcut), c.is_link) << c.file_name;
        if (c.is_link) {
            EXPECT_EQ(fs::read_symlink(shortcut), installed.path() / c.source);
        }
        // Reading follows a link, so the same comparison serves copies and links alike.
        EXPECT_EQ(read_file(shortcut), read_file(installed.path() / c.source)) << c.file_name;
    }
    EXPECT_EQ(read_file(folder / "editor.desktop"), "someone else's entry\n");
    EXPECT_EQ(read_file(folder / "tool (2)"), "someone else's file\n");
}

TEST_F(AddProgram, RefusesWhatTheListWouldNotOffer) {
    write(installed.path() / "notes.txt", "text\n");
    // Execute permission does not make up for a missing [Desktop Entry] group.
    write(installed.path() / "broken.desktop", "no entry\n", fs::perms(0755));
    // A folder whose name ends like a shortcut's must be refused for being a folder, before its
    // extension counts.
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
        // ASSERT stops here, as std::get on the next line would throw if an entry had been
        // returned.
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.path;
        EXPECT_EQ(std::get<std::string>(result), c.reason);
    }
    EXPECT_FALSE(fs::exists(folder)) << "nothing was made";
}

TEST_F(AddProgram, SaysWhyTheFolderTakesNothing) {
    write(installed.path() / "tool", "#!/bin/sh\n", fs::perms(0755));
    fs::create_directories(folder.parent_path());
    // A plain file occupies the folder's own path, so the shortcut cannot be placed under it and
    // the system's reason ends the message.
    write(folder, "a file where the folder should be\n");
    const auto result = add_program((installed.path() / "tool").string());
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    EXPECT_EQ(std::get<std::string>(result), "Cannot put a shortcut into \"" + folder.string() + "\": Not a directory");
}

}  // namespace
}  // namespace zezo
