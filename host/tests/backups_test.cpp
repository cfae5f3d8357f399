/*
 * Checks the folder of layout backups through write_backup, list_backups and read_backup: how
 * files are named, which are listed and in what order, which go when there are too many, and which
 * names may be read. Times are passed in, so file names can be predicted to the millisecond.
 * Besides the backups, the folder holds a file called "order" that records the sequence of
 * writing; listing and rotation follow it and not the time stamps. The file system is a parameter
 * as well, which lets one test make the update of that file fail.
 */
#include "backups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "result_testing.h"
#include "scoped_environment.h"
#include "system_texts.h"

namespace zezo {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using testing::TempFolder;

// 2026-12-16T04:30:39.123Z, and times after it.
std::chrono::system_clock::time_point at(milliseconds later = {}) {
    // The number counts milliseconds since the Unix epoch. Hours and minutes convert to the
    // parameter implicitly, so at(std::chrono::hours(25)) is 2026-12-17T05:30:39.123Z.
    return std::chrono::system_clock::time_point(milliseconds(1797395439123) + later);
}

// Builds a layout of two groups with the same nine keys, of which the first bound_keys are "print"
// and the others "empty". The count reported for a backup is therefore twice the argument:
// layout_with(4) gives 8.
std::string layout_with(int bound_keys) {
    std::string keys;
    for (int key = 0; key < 9; ++key) {
        if (key) keys += ",";
        const char* type = key < bound_keys ? "print" : "empty";
        keys += "\"" + std::to_string(key) + "\":{\"type\":\"" + type + "\",\"value\":\"x\",\"appName\":\"\"}";
    }
    return "{\"0\":{" + keys + "},\"1\":{" + keys + "}}";
}

TEST(Backups, AreNamedByUtcTimeAndListedNewestFirstWithTheirBoundKeys) {
    TempFolder data;
    const auto folder = backup_folder(data.path());
    EXPECT_EQ(folder, data.path() / "backups");
    EXPECT_TRUE(list_backups(folder, platform::system_files()).empty()) << "no folder yet";

    // The argument differs in each of the four writes, so the bound key counts below show which
    // content ended up under which name.
    ASSERT_EQ(testing::failure_of(write_backup(folder, layout_with(1), at(), platform::system_files())), std::nullopt);
    ASSERT_EQ(
        testing::failure_of(write_backup(folder, layout_with(4), at(std::chrono::hours(25)), platform::system_files())),
        std::nullopt);
    // Confirmed within the same millisecond, twice more: a file of its own each.
    ASSERT_EQ(
        testing::failure_of(write_backup(folder, layout_with(2), at(std::chrono::hours(25)), platform::system_files())),
        std::nullopt);
    ASSERT_EQ(
        testing::failure_of(write_backup(folder, layout_with(3), at(std::chrono::hours(25)), platform::system_files())),
        std::nullopt);
    std::ofstream(folder / "notes.txt") << "mine";
    // The name has the right form and the latest time, so only its content can keep it out of the
    // list. The file above is the reverse: its name alone rules it out.
    std::ofstream(folder / "layout-2026-12-18T00-00-00.000Z.json") << "not a layout";

    const auto backups = list_backups(folder, platform::system_files());
    ASSERT_EQ(backups.size(), 4u);
    // Three writes asked for .123 and got .123, .124 and .125 in turn, with 4, 2 and 3 keys bound
    // per group. Newest first, that reads 6, 4, 8.
    EXPECT_EQ(backups[0].name, "layout-2026-12-17T05-30-39.125Z.json");
    EXPECT_EQ(backups[0].saved_at, "2026-12-17T05:30:39.125Z");
    EXPECT_EQ(backups[0].bound_keys, 6);
    EXPECT_EQ(backups[1].name, "layout-2026-12-17T05-30-39.124Z.json");
    EXPECT_EQ(backups[1].bound_keys, 4);
    EXPECT_EQ(backups[2].name, "layout-2026-12-17T05-30-39.123Z.json");
    EXPECT_EQ(backups[2].bound_keys, 8);
    EXPECT_EQ(backups[3].name, "layout-2026-12-16T04-30-39.123Z.json");
    EXPECT_EQ(backups[3].bound_keys, 2);

    const auto read = read_backup(folder, backups[3].name, platform::system_files());
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, layout_with(1));
}

TEST(Backups, RotationKeepsTheNewestTwentyAndOnlyTouchesBackups) {
    TempFolder data;
    const auto folder = backup_folder(data.path());
    fs::create_directories(folder);
    std::ofstream(folder / "notes.txt") << "mine";
    // Five more than are kept, one minute apart, so minutes 0 to 4 must go and 5 to 24 stay.
    for (int i = 0; i < 25; ++i)
        ASSERT_EQ(testing::failure_of(
                      write_backup(folder, layout_with(i % 9), at(std::chrono::minutes(i)), platform::system_files())),
                  std::nullopt);

    auto names = testing::entry_names(folder);
    // The two extra entries are notes.txt and the order file. Both sort after "layout-", so taking
    // them off the end leaves just the backups, from 04:35 to 04:54.
    ASSERT_EQ(names.size(), backups_kept + 2);
    EXPECT_EQ(names.back(), "order");
    names.pop_back();
    EXPECT_EQ(names.back(), "notes.txt");
    names.pop_back();
    EXPECT_EQ(names.front(), "layout-2026-12-16T04-35-39.123Z.json") << "the five oldest are gone";
    EXPECT_EQ(names.back(), "layout-2026-12-16T04-54-39.123Z.json");
}

// The machine's file system, except that the backups' order file cannot be replaced.
class UnwritableOrder final : public platform::Files {
public:
    Result<platform::FileTarget> target(const fs::path& path) override { return platform::system_files().target(path); }
    Result<void> create(const fs::path& path, std::string_view bytes, platform::Access access,
                        const fs::path& replacing) override {
        return platform::system_files().create(path, bytes, access, replacing);
    }
    Result<void> replace(const fs::path& from, const fs::path& to) override {
        // Compares the destination, because the source of a replacement is a temporary file. Other
        // replacements go through, so a failure in the test can come only from the order.
        if (to.filename() == "order") return Failure{"No space left on device"};
        return platform::system_files().replace(from, to);
    }
    Result<void, platform::NamingFailure> place(const fs::path& from, const fs::path& to) override {
        return platform::system_files().place(from, to);
    }
    void remove(const fs::path& path) override { platform::system_files().remove(path); }
    Result<std::string> read(const fs::path& path, std::size_t limit) override {
        return platform::system_files().read(path, limit);
    }
};

TEST(Backups, NoneIsRemovedWhenTheOrderCannotBeWritten) {
    TempFolder data;
    const auto folder = backup_folder(data.path());
    for (int i = 0; i < static_cast<int>(backups_kept); ++i)
        ASSERT_EQ(testing::failure_of(
                      write_backup(folder, layout_with(1), at(std::chrono::minutes(i)), platform::system_files())),
                  std::nullopt);
    // The folder is exactly full by now, so the next write is the first that would have to remove
    // a backup.
    UnwritableOrder files;
    // The write is reported as failed, yet its backup file is already there: with the 20 from
    // before that makes the 21 counted below. Only names ending in .json count, which leaves the
    // order file out.
    EXPECT_NE(testing::failure_of(write_backup(folder, layout_with(2), at(std::chrono::hours(1)), files)),
              std::nullopt);
    const auto names = testing::entry_names(folder);
    EXPECT_EQ(
        std::count_if(names.begin(), names.end(), [](const std::string& name) { return name.ends_with(".json"); }),
        static_cast<std::ptrdiff_t>(backups_kept + 1))
        << "the oldest backup stays until the order on disk no longer lists it";
}

TEST(Backups, AreKeptAndListedInTheOrderOfWritingWhateverTheClockSaid) {
    TempFolder data;
    const auto folder = backup_folder(data.path());
    // 130 years of 365 days leave out the 32 leap days, so this falls on 30 November 2099, still
    // within the year that the count below looks for.
    const auto in_2099 = std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 130));
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(testing::failure_of(write_backup(folder, layout_with(1), in_2099 + std::chrono::minutes(i),
                                                   platform::system_files())),
                  std::nullopt);

    // The clock is right again: each new backup stays, the oldest written goes.
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(testing::failure_of(
                      write_backup(folder, layout_with(2), at(std::chrono::minutes(i)), platform::system_files())),
                  std::nullopt);
        // Sorting by time stamp would put the 2099 backups first and remove each new one at once;
        // by order of writing, the new one leads the list.
        const auto listed = list_backups(folder, platform::system_files());
        ASSERT_EQ(listed.size(), backups_kept);
        EXPECT_EQ(listed.front().saved_at, "2026-12-16T04:" + std::to_string(30 + i) + ":39.123Z") << i;
        const auto from_2099 = std::count_if(
            listed.begin(), listed.end(), [](const BackupEntry& entry) { return entry.saved_at.starts_with("2099"); });
        // The first correct write pushes out one of the 20, leaving 19. At i = 19 none is left,
        // and the remaining writes push out the earliest from 2026.
        EXPECT_EQ(from_2099, std::max(0, 19 - i)) << i;
    }

    // Backups the order does not know (an older version's) count as written before.
    fs::remove(folder / "order");
    // Minutes 5 to 24 are on disk, now unknown to the order. The new backup has the earliest time
    // stamp of all but was written last, so it leads, and 04:35 is removed to make room.
    ASSERT_EQ(
        testing::failure_of(write_backup(folder, layout_with(3), at(std::chrono::hours(-1)), platform::system_files())),
        std::nullopt);
    const auto listed = list_backups(folder, platform::system_files());
    ASSERT_EQ(listed.size(), backups_kept);
    EXPECT_EQ(listed.front().saved_at, "2026-12-16T03:30:39.123Z");
    EXPECT_EQ(listed.back().saved_at, "2026-12-16T04:36:39.123Z") << "the oldest by name went";
}

TEST(Backups, OnlyNamesOfBackupsAreRead) {
    TempFolder data;
    const auto folder = backup_folder(data.path());
    ASSERT_EQ(testing::failure_of(write_backup(folder, "{}", at(), platform::system_files())), std::nullopt);
    // This file really exists one level up, so joining the name to the folder without a check
    // would read it.
    std::ofstream(data.path() / "secret.json") << "{}";
    // The third and fourth begin like a backup's name, and the fourth also ends like one, so
    // testing just the start or the end would not be enough.
    for (const char* name : {"../secret.json", "", "layout-2026-12-16T04-30-39.123Z.json/..",
                             "layout-../../secret.jsonZ.json", "notes.txt"}) {
        const auto read = read_backup(folder, name, platform::system_files());
        EXPECT_EQ(testing::failure_of(read), "There is no backup named \"" + std::string(name) + "\"") << name;
    }
    // Well formed but one second off the backup that exists: the name passes the check, and the
    // error comes from reading the file instead.
    EXPECT_EQ(
        testing::failure_of(read_backup(folder, "layout-2026-12-16T04-30-40.123Z.json", platform::system_files())),
        "Cannot read \"" + (folder / "layout-2026-12-16T04-30-40.123Z.json").string() +
            "\": " + testing::no_such_file_text());
}

#ifndef _WIN32
TEST(Backups, AreTheUsersAloneAlsoInAFolderMadeOpenBefore) {
    TempFolder data;
    const auto folder = backup_folder(data.path());
    fs::create_directories(folder);
    // Set explicitly to 0755, so the starting point does not depend on the umask.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    ASSERT_EQ(testing::failure_of(write_backup(folder, layout_with(1), at(), platform::system_files())), std::nullopt);
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    // The loop covers the order file as well as the backup; both must be 0600.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.status().permissions(), fs::perms::owner_read | fs::perms::owner_write) << entry.path();
}
#endif

TEST(Backups, ANameWithAnythingButADigitWhereOneGoesIsNoBackup) {
    TempFolder data;
    const auto folder = backup_folder(data.path());
    ASSERT_EQ(testing::failure_of(write_backup(folder, layout_with(1), at(), platform::system_files())), std::nullopt);
    const std::string valid = "layout-2026-12-16T04-30-39.123Z.json";
    const std::size_t stamp_start = std::string_view("layout-").size();
    // Tries the 17 digits of the stamp one by one and skips the separators between them.
    for (std::size_t place = stamp_start; place < valid.size(); ++place) {
        if (valid[place] < '0' || valid[place] > '9') continue;
        for (const char other : {'x', '/'}) {
            std::string name = valid;
            name[place] = other;
            // The file holds a valid layout, so if it were listed the name check would be to
            // blame. No file can have a slash in its name, so that variant is tested by reading
            // alone.
            if (other != '/') std::ofstream(folder / name) << layout_with(1);
            EXPECT_EQ(testing::failure_of(read_backup(folder, name, platform::system_files())),
                      "There is no backup named \"" + name + "\"");
        }
    }
    const auto listed = list_backups(folder, platform::system_files());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, valid);
}

TEST(Backups, AFolderThatCannotBeMadeIsReported) {
    TempFolder data;
    std::ofstream(data.path() / "file") << "in the way";
    // A regular file is in the place of the parent folder, so "backups" cannot be made below it,
    // whatever the user's rights.
    EXPECT_NE(testing::failure_of(write_backup(data.path() / "file" / "backups", "{}", at(), platform::system_files())),
              std::nullopt);
}

}  // namespace
}  // namespace zezo
