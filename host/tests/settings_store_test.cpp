/*
 * Tests the settings store against a real file in a temporary folder and a fake login entry that
 * records the calls made to it. A change goes through set, which has to bring three things in
 * step: the login entry, the file and the settings held in memory. The tests make one of these
 * fail at a time and check that the others are left or put back as they were. Opening a second
 * store on the same file shows what a later start of the program would read.
 */
#include "settings_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fake_login_item.h"
#include "scoped_environment.h"

namespace zezo {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::read_file;
using testing::TempFolder;

using testing::FakeLoginItem;

// An empty optional means that the setting is not part of the change. The third field stays empty
// in each update made here.
SettingsUpdate update(std::optional<bool> run_in_background, std::optional<bool> start_at_login) {
    return SettingsUpdate{run_in_background, start_at_login, std::nullopt};
}

// Members are built from top to bottom, so the folder exists before file is worked out from it.
// The one login_item serves all stores opened from this object, so its calls add up until a test
// clears them.
struct Store {
    TempFolder folder;
    // The folder com.brenvik.zezo is not made here: the first save has to create it.
    fs::path file = folder.path() / "com.brenvik.zezo" / "settings.json";
    FakeLoginItem login_item;

    // Each call builds a new store on the same file, as a restart would. Passing nullopt stands
    // for a program that does not know its own path.
    SettingsStore open(std::optional<fs::path> executable = fs::path("/opt/zezo/brenvik-zezo")) {
        return SettingsStore(file, std::move(executable), login_item);
    }
};

TEST(SettingsStore, SetSavesTheFileAndKeepsTheLoginEntryInStep) {
    Store store;
    auto settings = store.open();
    EXPECT_EQ(settings.get(), Settings{});

    EXPECT_EQ(settings.set(update(true, std::nullopt)).value(), (Settings{true, false}));
    EXPECT_THAT(store.login_item.calls, ::testing::IsEmpty()) << "start at login did not change";
    EXPECT_EQ(settings.set(update(std::nullopt, true)).value(), (Settings{true, true}));
    EXPECT_EQ(settings.set(update(false, false)).value(), (Settings{false, false}));
    // Three changes lead to two calls: the first left start at login alone, the second turned it
    // on, the third turned it off.
    EXPECT_THAT(store.login_item.calls, ElementsAre("enable /opt/zezo/brenvik-zezo", "disable"));

    // Start at login is turned on once more so that the saved state differs from the defaults;
    // otherwise a store that read nothing would pass the next check too.
    ASSERT_TRUE(settings.set(update(std::nullopt, true)));
    EXPECT_EQ(store.open().get(), (Settings{false, true})) << "what the next start reads";
}

TEST(SettingsStore, AFailedLoginEntryChangesNothing) {
    Store store;
    auto settings = store.open();
    store.login_item.fail = true;
    // Running in the background needs no login entry, yet it must not be kept either: an update is
    // applied as a whole or not at all.
    const auto result = settings.set(update(true, true));
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error(), HasSubstr("no autostart today"));
    EXPECT_EQ(settings.get(), Settings{});
    EXPECT_FALSE(fs::exists(store.file));
}

// The expected calls fix the order: the login entry is changed first, then the save fails, then
// the opposite call undoes the change. From off to on that is enable followed by disable.
TEST(SettingsStore, AFailedSaveChangesNothingAndPutsTheLoginEntryBack) {
    struct Case {
        bool start_at_login;  // before the change
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {false, {"enable /opt/zezo/brenvik-zezo", "disable"}},
        {true, {"disable", "enable /opt/zezo/brenvik-zezo"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start_at_login ? "on to off" : "off to on");
        Store store;
        auto settings = store.open();
        if (c.start_at_login) {
            ASSERT_TRUE(settings.set(update(std::nullopt, true)));
        }
        const Settings before = settings.get();
        const auto entry_before = store.login_item.entry;
        // Drops the enable call from setting up the on row, so that only the calls of the change
        // under test are compared.
        store.login_item.calls.clear();
        // In the on row the first save has already made this folder, and it must go before a file
        // can take its name. In the off row there is nothing to remove.
        fs::remove_all(store.file.parent_path());
        fs::create_directories(store.file.parent_path().parent_path());
        testing::touch(store.file.parent_path());  // a file where the folder must go

        const auto result = settings.set(update(std::nullopt, !c.start_at_login));
        ASSERT_FALSE(result);
        EXPECT_THAT(result.error(), HasSubstr("Settings could not be saved"));
        EXPECT_EQ(settings.get(), before);
        EXPECT_EQ(store.login_item.calls, c.calls);
        EXPECT_EQ(store.login_item.entry, entry_before);
    }
}

// The entry was made for a change that could not be saved, and will not go: the
// user hears that it stays, beside why nothing was saved.
TEST(SettingsStore, AFailedSaveSaysWhenTheLoginEntryCannotBePutBack) {
    Store store;
    auto settings = store.open();
    fs::create_directories(store.file.parent_path().parent_path());
    testing::touch(store.file.parent_path());  // a file where the folder must go
    // Making the entry still works, so the change gets as far as the save; only the undo after it
    // fails.
    store.login_item.fail_disable = true;

    const auto result = settings.set(update(std::nullopt, true));
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error(), HasSubstr("Settings could not be saved"));
    EXPECT_THAT(result.error(),
                HasSubstr("The login entry was changed, and could not be changed back: the entry is stuck"));
    // The settings report the saved state, even though the login entry now differs from it.
    EXPECT_EQ(settings.get(), Settings{});
    EXPECT_THAT(store.login_item.calls, ElementsAre("enable /opt/zezo/brenvik-zezo", "disable"));
}

TEST(SettingsStore, WithoutAFileOrAnExecutableSetFails) {
    FakeLoginItem login_item;
    // Without a file path the defaults are still readable, but a change is refused because it
    // could not be kept.
    SettingsStore no_file(std::nullopt, fs::path("/opt/zezo/brenvik-zezo"), login_item);
    EXPECT_EQ(no_file.get(), Settings{});
    EXPECT_FALSE(no_file.set(update(true, std::nullopt)));

    Store store;
    // Here the file is fine, but a login entry must name a program to start, and there is none to
    // name.
    auto no_executable = store.open(std::nullopt);
    const auto result = no_executable.set(update(std::nullopt, true));
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error(), HasSubstr("path is unknown"));
}

TEST(SettingsStore, SaysOnceThatTheFileWasBad) {
    Store store;
    fs::create_directories(store.file.parent_path());
    std::ofstream(store.file) << "{not json";

    auto settings = store.open();
    EXPECT_EQ(settings.get(), Settings{});
    // Taking the notice also clears it, so the second call further down returns nothing.
    const auto notice = settings.take_notice();
    ASSERT_TRUE(notice);
    EXPECT_THAT(*notice, HasSubstr(bad_settings_path(store.file).string()));
    EXPECT_FALSE(settings.take_notice());

    ASSERT_TRUE(settings.set(update(true, std::nullopt)));
    EXPECT_EQ(read_file(bad_settings_path(store.file)), "{not json") << "saving never touches the bad copy";
    EXPECT_FALSE(store.open().take_notice()) << "the next start finds a good file";
}

#ifndef _WIN32
TEST(SettingsStore, AFileThatCannotBeReadIsToldAndNeverOverwritten) {
    Store store;
    fs::create_directories(store.file.parent_path());
    // Reading the process's memory at address 0 fails with an I/O error, even for root.
    fs::create_symlink("/proc/self/mem", store.file);

    auto settings = store.open();
    EXPECT_EQ(settings.get(), Settings{});
    const auto notice = settings.take_notice();
    ASSERT_TRUE(notice);
    EXPECT_THAT(*notice, HasSubstr(store.file.string() + " could not be read (Input/output error)"));
    // symlink_status looks at the link itself, so a link moved to this place would be noticed
    // whatever it points to.
    EXPECT_FALSE(fs::exists(fs::symlink_status(bad_settings_path(store.file)))) << "nothing set aside";

    const auto result = settings.set(update(true, true));
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error(), HasSubstr("could not be read (Input/output error)"));
    EXPECT_THAT(store.login_item.calls, ::testing::IsEmpty()) << "the login entry is left as it is";
    // A save puts a new file in place by renaming, which would replace the link by a plain file.
    // That the link is still there shows that no save took place.
    EXPECT_EQ(fs::read_symlink(store.file), "/proc/self/mem");
}
#endif

TEST(SettingsStore, RefreshPointsTheLoginEntryAtThisExecutableWhenStartAtLoginIsOn) {
    Store store;
    // This store only puts the setting into the file; the store opened next reads it there and
    // knows the program by another path.
    ASSERT_TRUE(store.open().set(update(std::nullopt, true)));
    store.login_item.calls.clear();

    ASSERT_TRUE(store.open("/moved/brenvik-zezo").refresh_login_item());
    EXPECT_THAT(store.login_item.calls, ElementsAre("enable /moved/brenvik-zezo"));

    ASSERT_TRUE(store.open().set(update(std::nullopt, false)));
    // Forgets the disable call that came from turning the setting off, which is not what
    // refreshing is tested for.
    store.login_item.calls.clear();
    ASSERT_TRUE(store.open("/moved/brenvik-zezo").refresh_login_item());
    EXPECT_THAT(store.login_item.calls, ::testing::IsEmpty()) << "off: an entry is neither made nor removed at start";
}

}  // namespace
}  // namespace zezo
