/*
 * Checks that a file's content is swapped or created in one step: the target ends up with the
 * whole new text or stays as it was, and no temporary file remains. The tests work in temporary
 * folders, call replace_file_atomically or create_file_atomically, turn the result into an
 * optional failure with failure_of, and then look at the disk itself: content, folder listing,
 * mode, owner and links. Failing steps come from a FaultyFiles passed as the last argument. The
 * POSIX part adds permissions, symbolic and hard links, and the order of system calls, which is
 * recorded from a separate child program.
 */
#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <fstream>

#ifndef _WIN32
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <vector>

#include "platform/own_environment.h"

// POSIX leaves it to the program to declare this variable; no standard header has to do it.
extern char** environ;
#endif

#include "faulty_files.h"
#include "result_testing.h"
#include "scoped_environment.h"
#include "system_texts.h"

namespace zezo::platform {
namespace {

namespace fs = std::filesystem;
using testing::FaultyFiles;
using testing::read_file;
using testing::TempFolder;

// Opens with truncation, so an existing file keeps its inode and mode and only its content
// changes. Binary mode keeps a "\n" one byte on Windows too.
void write(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

TEST(ReplaceFileAtomically, ReplacesTheTargetWholeAndLeavesNothingElse) {
    TempFolder folder;
    const auto target = folder.path() / "layout.json";
    // The null pass starts with no target at all, the second with an old file in place. The cast
    // is needed because nullptr and a string literal would give the list two different element
    // types.
    for (const auto* existing : {static_cast<const char*>(nullptr), "old layout"}) {
        if (existing) write(target, existing);
        EXPECT_EQ(testing::failure_of(replace_file_atomically(target, "{\"0\":{}}\n", MissingFolders::fail)),
                  std::nullopt);
        EXPECT_EQ(read_file(target), "{\"0\":{}}\n");
        // Comparing the whole listing, not just the target, is what reveals a temporary file left
        // behind.
        EXPECT_EQ(testing::entry_names(folder.path()), std::vector<std::string>{"layout.json"});
    }
}

TEST(ReplaceFileAtomically, AFailureAtAnyStepKeepsTheOldFileAndCleansUp) {
    struct Case {
        FaultyFiles::Fault fault;
        const char* reason;
    };
    // One fault strikes while the new content is being written, the other when it is about to take
    // the target's name, so both sides of the cleanup are exercised.
    const Case cases[] = {
        {FaultyFiles::Fault::create_half_written, "No space left on device"},
        {FaultyFiles::Fault::replace, "Permission denied"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const auto target = folder.path() / "layout.json";
        write(target, "old layout");
        FaultyFiles files(c.fault);
        // The message must name the target the caller asked for, not the temporary file on which
        // the step failed.
        EXPECT_EQ(
            testing::failure_of(replace_file_atomically(target, std::string(10000, 'x'), MissingFolders::fail, files)),
            "Cannot write \"" + target.string() + "\": " + c.reason);
        EXPECT_EQ(read_file(target), "old layout") << c.reason;
        EXPECT_EQ(testing::entry_names(folder.path()), std::vector<std::string>{"layout.json"}) << c.reason;
    }
}

// A new file takes its name only whole and only while the name is free: whatever
// has the name (a file, a link, even one to nowhere) stays as it was.
TEST(CreateFileAtomically, TakesOnlyAFreeNameAndLeavesNothingOnAFailure) {
    TempFolder folder;
    const auto target = folder.path() / "big.desktop";
    EXPECT_TRUE(create_file_atomically(target, "[Desktop Entry]\n"));
    EXPECT_EQ(read_file(target), "[Desktop Entry]\n");

    // Serves twice: as the names that must be refused below, and as the exact listing expected at
    // the end. New entries must therefore be added in the order the listing gives them.
    std::vector<std::string> names{"big.desktop"};
#ifndef _WIN32
    // The link's destination does not exist, so a check that follows links would call this name
    // free.
    fs::create_symlink(folder.path() / "nowhere", folder.path() / "link.desktop");
    names.push_back("link.desktop");
#endif
    for (const auto& name : names) {
        const auto failure = testing::failure_of(create_file_atomically(folder.path() / name, "other"));
        // Stops the test here on an unexpected success, since the next line dereferences the
        // optional.
        ASSERT_TRUE(failure.has_value()) << name;
        EXPECT_TRUE(failure->taken) << name;
    }
    EXPECT_EQ(read_file(target), "[Desktop Entry]\n");
    // Had creation gone through the dangling link, the content would have landed here.
    EXPECT_FALSE(fs::exists(folder.path() / "nowhere"));

    // The replace fault also stops the naming of a new file, though nothing is being replaced.
    // Both failures must come back with taken false, which lets a caller tell a used name from a
    // disk error.
    for (const auto& [fault, reason] : {std::pair{FaultyFiles::Fault::create_half_written, "No space left on device"},
                                        std::pair{FaultyFiles::Fault::replace, "Permission denied"}}) {
        FaultyFiles files(fault);
        const auto failure =
            testing::failure_of(create_file_atomically(folder.path() / "new.desktop", std::string(10000, 'x'), files));
        ASSERT_TRUE(failure.has_value()) << reason;
        EXPECT_EQ(failure->reason, reason);
        EXPECT_FALSE(failure->taken) << reason;
    }
    EXPECT_EQ(testing::entry_names(folder.path()), names);
}

TEST(ReplaceFileAtomically, AMissingFolderIsReportedOrMadeAsAsked) {
    TempFolder folder;
    const auto target = folder.path() / "gone" / "layout.json";
    // With MissingFolders::fail the message is about the file, and the folder must not appear as a
    // side effect.
    EXPECT_EQ(testing::failure_of(replace_file_atomically(target, "{}", MissingFolders::fail)),
              "Cannot write \"" + target.string() + "\": " + testing::no_such_folder_text());
    EXPECT_FALSE(fs::exists(target.parent_path()));

    EXPECT_EQ(testing::failure_of(replace_file_atomically(target, "{}", MissingFolders::create)), std::nullopt);
    EXPECT_EQ(read_file(target), "{}");

    // A regular file stands where a folder is needed, so even MissingFolders::create cannot
    // succeed. The message then names the folder, not the target; only its start is compared,
    // because the rest is the reason.
    testing::touch(folder.path() / "a-file");
    const auto blocked = folder.path() / "a-file" / "layout.json";
    const auto failure = testing::failure_of(replace_file_atomically(blocked, "{}", MissingFolders::create));
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->starts_with("Cannot create \"" + blocked.parent_path().string() + "\": ")) << *failure;
}

#ifndef _WIN32
// Uses lstat, so a link would report its own mode and not that of the file it names. The mask
// drops the file type but keeps the setuid, setgid and sticky bits along with the permissions. If
// lstat fails, the expectation is recorded and the zeroed struct yields 0.
unsigned mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(ReplaceFileAtomically, KeepsTheReplacedFilesPermissionsAndOwner) {
    TempFolder folder;
    const auto target = folder.path() / "layout.json";
    // 0444 has to come last: write() opens the file for writing at the start of a pass, which an
    // ordinary user could not do on a read-only file left by the pass before. The replacement
    // itself still succeeds on it, as a rename needs write access to the folder and not to the
    // file.
    for (const unsigned mode : {0600U, 0640U, 0444U}) {
        write(target, "old layout");
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        EXPECT_EQ(testing::failure_of(replace_file_atomically(target, "new", MissingFolders::fail)), std::nullopt);
        EXPECT_EQ(read_file(target), "new");
        EXPECT_EQ(mode_of(target), mode);
    }
    if (::geteuid() == 0) {  // only root may give a file away
        // The ids are plain numbers and need no account on the machine. They differ from each
        // other, so a swap of owner and group would show.
        ASSERT_EQ(::chown(target.c_str(), 4321, 4322), 0);
        EXPECT_EQ(testing::failure_of(replace_file_atomically(target, "newer", MissingFolders::fail)), std::nullopt);
        struct stat info {};
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 4321U);
        EXPECT_EQ(info.st_gid, 4322U);
    }
}

TEST(ReplaceFileAtomically, ANewFileIsMadeWithTheAccessAskedFor) {
    TempFolder folder;
    // The mask belongs to the whole process, so it is fixed for known results and put back
    // afterwards. The checks in between are EXPECT, not ASSERT, because an early return would
    // leave it changed for later tests. With 022, a file asked for as 0666 becomes 0644, while
    // owner_only gives 0600.
    const mode_t mask = ::umask(022);
    EXPECT_EQ(testing::failure_of(replace_file_atomically(folder.path() / "shared", "x", MissingFolders::fail)),
              std::nullopt);
    EXPECT_EQ(testing::failure_of(replace_file_atomically(folder.path() / "private", "x", MissingFolders::fail,
                                                          system_files(), {}, Access::owner_only)),
              std::nullopt);
    ::umask(mask);
    EXPECT_EQ(mode_of(folder.path() / "shared"), 0644U);
    EXPECT_EQ(mode_of(folder.path() / "private"), 0600U);
}

TEST(ReplaceFileAtomically, ASymbolicLinkStaysAndTheFileItNamesIsReplaced) {
    TempFolder folder;
    fs::create_directories(folder.path() / "dotfiles" / "deeper");
    const auto real = folder.path() / "dotfiles" / "deeper" / "settings.json";
    write(real, "old");
    ::chmod(real.c_str(), 0600);
    // A chain: an absolute link to a relative one.
    fs::create_symlink("deeper/settings.json", folder.path() / "dotfiles" / "relative");
    // The relative link must be resolved against its own folder: "deeper/settings.json" inside
    // dotfiles is the real file, whereas beside this first link there is no "deeper" folder at
    // all.
    const auto link = folder.path() / "settings.json";
    fs::create_symlink(folder.path() / "dotfiles" / "relative", link);

    EXPECT_EQ(testing::failure_of(replace_file_atomically(link, "new", MissingFolders::fail)), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_symlink(folder.path() / "dotfiles" / "relative"));
    EXPECT_EQ(read_file(real), "new");
    EXPECT_EQ(mode_of(real), 0600U);
    // Looks in the folder of the real file, the place where a temporary file has to be if the
    // final rename is to stay within one file system.
    EXPECT_EQ(testing::entry_names(real.parent_path()), std::vector<std::string>{"settings.json"});

    // A link to a file not made yet makes it.
    const auto dangling = folder.path() / "export.json";
    // Only the last part is missing here: the dotfiles folder exists, so MissingFolders::fail does
    // not get in the way.
    fs::create_symlink("dotfiles/export.json", dangling);
    EXPECT_EQ(testing::failure_of(replace_file_atomically(dangling, "made", MissingFolders::fail)), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(read_file(folder.path() / "dotfiles" / "export.json"), "made");

    // A loop is reported, not followed for ever.
    fs::create_symlink("loop-b", folder.path() / "loop-a");
    // The two links name each other, so following them never reaches a file. The expected text is
    // the system's own for ELOOP, looked for anywhere in the message.
    fs::create_symlink("loop-a", folder.path() / "loop-b");
    const auto failure =
        testing::failure_of(replace_file_atomically(folder.path() / "loop-a", "x", MissingFolders::fail));
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find(std::generic_category().message(ELOOP)), std::string::npos) << *failure;
}

#ifndef _WIN32
// In a sticky folder that everyone may write to (/tmp), a link is followed only when
// it is ours or the folder owner's: another user's link would make us overwrite
// whatever file of ours it names.
TEST(ReplaceFileAtomically, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "links owned by another user need root";
    constexpr uid_t other = 4321;
    struct Case {
        const char* what;
        mode_t folder_mode;
        uid_t folder_owner;
        uid_t link_owner;
        bool followed;
    };
    // The rows change one condition at a time. In the first, the folder is 01777 and owned by 0,
    // while the link belongs to 4321, who is neither us nor the folder's owner: refused. Drop the
    // sticky bit (0777) or the write permission for others (01755) and the same link is followed;
    // so it is when the link's owner is us or matches the folder's owner.
    const Case cases[] = {
        {"another user's link in a sticky shared folder", 01777, 0, other, false},
        {"another user's link in a folder that is shared but not sticky", 0777, 0, other, true},
        {"another user's link in a sticky folder only its owner may write", 01755, 0, other, true},
        {"our own link in a sticky shared folder", 01777, other, ::geteuid(), true},
        {"the folder owner's link in its sticky shared folder", 01777, other, other, true},
    };
    for (const auto& c : cases) {
        TempFolder home;
        const auto victim = home.path() / ".bashrc";
        write(victim, "our shell's settings");
        const auto shared = home.path() / "shared";
        fs::create_directory(shared);
        ASSERT_EQ(::chown(shared.c_str(), c.folder_owner, 0), 0);
        // The mode is set by chmod because create_directory is subject to the umask, which would
        // usually take away the write permission for others that the rule looks at.
        ASSERT_EQ(::chmod(shared.c_str(), c.folder_mode), 0);
        const auto link = shared / "layout.json";
        fs::create_symlink(victim, link);
        // lchown changes the link itself; chown would follow it and give away the victim file
        // instead.
        ASSERT_EQ(::lchown(link.c_str(), c.link_owner, 0), 0);

        const auto failure = testing::failure_of(replace_file_atomically(link, "the layout", MissingFolders::fail));
        if (c.followed) {
            EXPECT_EQ(failure, std::nullopt) << c.what;
            EXPECT_EQ(read_file(victim), "the layout") << c.what;
        } else {
            EXPECT_EQ(failure, "Cannot write \"" + link.string() +
                                   "\": it is a symbolic link that another user made in a folder shared with others")
                << c.what;
            EXPECT_EQ(read_file(victim), "our shell's settings") << c.what;
            // A refusal has to come before any temporary file is made in the shared folder.
            EXPECT_EQ(testing::entry_names(shared), std::vector<std::string>{"layout.json"}) << c.what;
        }
        EXPECT_TRUE(fs::is_symlink(link)) << c.what;
    }
}

TEST(ReplaceFileAtomically, EveryLinkOfAChainIsHeldToTheSharedFolderRule) {
    if (::geteuid() != 0) GTEST_SKIP() << "links owned by another user need root";
    TempFolder home;
    const auto victim = home.path() / ".profile";
    write(victim, "kept");
    const auto shared = home.path() / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const auto planted = shared / "planted";
    fs::create_symlink(victim, planted);
    ASSERT_EQ(::lchown(planted.c_str(), 4321, 0), 0);
    // Our own link, in our own folder, to the planted one.
    const auto ours = home.path() / "export.json";
    // The first link passes the rule and the second does not: planted belongs to 4321 and sits in
    // a 01777 folder owned by root. Checking just the path the caller gave would let the write
    // through to .profile.
    fs::create_symlink(planted, ours);

    ASSERT_FALSE(replace_file_atomically(ours, "the layout", MissingFolders::fail));
    EXPECT_EQ(read_file(victim), "kept");
}
#endif

TEST(ReplaceFileAtomically, AFileWithOtherNamesIsRefusedAndKeptWhole) {
    TempFolder folder;
    const auto target = folder.path() / "layout.json";
    write(target, "shared content");
    // A rename puts a new file under one name and leaves the other name on the old one, so the two
    // would drift apart. This call raises the link count to 2, the number quoted in the message.
    fs::create_hard_link(target, folder.path() / "other-name.json");
    EXPECT_EQ(testing::failure_of(replace_file_atomically(target, "new", MissingFolders::fail)),
              "Cannot write \"" + target.string() +
                  "\": the file has 2 names (hard links), and the others would keep the old content");
    EXPECT_EQ(read_file(target), "shared content");
    EXPECT_EQ(read_file(folder.path() / "other-name.json"), "shared content");
    EXPECT_EQ(testing::entry_names(folder.path()), (std::vector<std::string>{"layout.json", "other-name.json"}));
}

// The system calls of one replacement, recorded by a preloaded library in a program
// that does nothing else: the content is on disk before its new name, and the name
// before the replacement counts as done.
TEST(ReplaceFileAtomically, SyncsTheContentBeforeTheRenameAndTheFolderAfterIt) {
    TempFolder folder;
    // The record lives outside the folder under test, so it neither changes that folder nor shows
    // up among the calls kept below.
    TempFolder record_folder;
    const auto target = folder.path() / "layout.json";
    const auto record = record_folder.path() / "calls";
    write(target, "old layout");

    std::vector<std::string> environment{"LD_PRELOAD=" ZEZO_FILE_CALL_RECORDER, "ZEZO_FILE_CALLS=" + record.string()};
    // Copies our environment to the child except an inherited LD_PRELOAD, which would otherwise
    // stand in the list a second time beside the recorder's.
    for (char** entry = environ; *entry; ++entry) {
        if (!std::string_view(*entry).starts_with("LD_PRELOAD=")) environment.emplace_back(*entry);
    }
    std::vector<std::string> arguments{REPLACE_FILE, target.string(), "new layout"};
    pid_t child = -1;
    // Returns an error number directly, with 0 for success. The two temporary arrays live until
    // the end of this full expression, so they outlast the call that reads them.
    ASSERT_EQ(::posix_spawn(&child, REPLACE_FILE, nullptr, nullptr, null_terminated(arguments).data(),
                            null_terminated(environment).data()),
              0);
    int status = 0;
    // The record is complete only once the child has ended, so this wait must come before it is
    // read.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file(target), "new layout");

    // The calls on the folder and its files: the folder as ".", a file by its name, the
    // temporary file (its name is drawn) as "<temporary>".
    const std::regex temporary_name(R"(\.layout\.json\.[0-9]+\.tmp)");
    const auto named = [&](const fs::path& path) -> std::optional<std::string> {
        if (path == folder.path()) return ".";
        // Paths outside the folder give no name, which makes the loop below drop the calls made on
        // them, such as those of program start-up.
        if (path.parent_path() != folder.path()) return std::nullopt;
        const auto name = path.filename().string();
        return std::regex_match(name, temporary_name) ? "<temporary>" : name;
    };
    std::vector<std::string> calls;
    std::istringstream lines(read_file(record));
    // A line holds the call and then its paths, split at white space, so the paths must contain
    // none. For example, "rename /t/.layout.json.7.tmp /t/layout.json" with /t as the folder
    // becomes "rename <temporary> layout.json". One path from elsewhere discards the whole line.
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string call;
        words >> call;
        bool ours = true;
        for (std::string path; ours && words >> path;) {
            const auto name = named(path);
            ours = name.has_value();
            if (ours) call += " " + *name;
        }
        // Only neighbours that are equal are merged, so a write that came after the fsync would
        // still appear as an entry of its own.
        if (ours && (calls.empty() || calls.back() != call)) calls.push_back(call);  // one write may take several
    }
    // Exact equality also rules out extra calls, such as a write straight to layout.json.
    EXPECT_EQ(calls, (std::vector<std::string>{"write <temporary>", "fsync <temporary>",
                                               "rename <temporary> layout.json", "fsync ."}));
}
#endif

}  // namespace
}  // namespace zezo::platform
