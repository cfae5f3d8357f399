/*
 * Tests the functions below the settings store: loading and saving the file, parsing an update
 * sent as JSON, and finding the file's path. Loading returns settings in all the cases tried,
 * falling back to the defaults and moving the file aside when its content is bad. Saving writes a
 * temporary file beside the old one and then renames it, which one test interrupts by killing the
 * process in between. The tests use real files in temporary folders and change environment
 * variables for the path rules.
 */
#include "settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "result_testing.h"
#include "scoped_environment.h"

namespace zezo {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScopedVariable;
using testing::TempFolder;

// Binary mode keeps the bytes as given, which the byte for byte comparisons rely on. The stream is
// a temporary that is closed at the end of the statement, so the content can be read back right
// after the call.
void write_file(const fs::path& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

// Files in the folder other than the ones named.
std::vector<std::string> other_files(const fs::path& folder, std::initializer_list<std::string> known) {
    std::vector<std::string> others;
    // The iterator also returns names that begin with a dot, so hidden temporary files are
    // reported as well.
    for (const auto& entry : fs::directory_iterator(folder)) {
        const auto name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
    }
    return others;
}

// One wrong value spoils the whole file: with startAtLogin null and runInBackground true, both
// settings fall back to the defaults instead of the good one being kept. A file that is not there
// gives the defaults too, but does not count as bad.
TEST(LoadSettings, FileContentGivesTheseSettings) {
    struct Case {
        const char* what;
        std::optional<std::string> content;  // nothing: no file
        Settings expected;
        bool bad;
    };
    const Settings defaults;
    // The last two rows are bad for their extent, not their syntax. One nests 30000 arrays, which
    // a parser that recurses without a limit might not survive; the other is a valid object
    // followed by 100 KiB of spaces, which JSON itself would allow.
    const Case cases[] = {
        {"missing", std::nullopt, defaults, false},
        {"both on", R"({"runInBackground": true, "startAtLogin": true})", {true, true}, false},
        {"mixed", R"({"runInBackground": false, "startAtLogin": true})", {false, true}, false},
        {"one key left out keeps its default", R"({"runInBackground": true})", {true, false}, false},
        {"failed launches not notified", R"({"notifyFailedLaunches": false})", {false, false, false}, false},
        {"empty object", "{}", defaults, false},
        {"extra keys are ignored", R"({"theme": "dark", "startAtLogin": true, "n": [1, {}]})", {false, true}, false},
        {"byte order mark", "\xEF\xBB\xBF{\"startAtLogin\": true}", {false, true}, false},
        {"empty file", "", defaults, true},
        {"cut short", R"({"runInBackground": tru)", defaults, true},
        {"trailing garbage", R"({"runInBackground": true} x)", defaults, true},
        {"not an object", "[true, true]", defaults, true},
        {"null", "null", defaults, true},
        {"a bare boolean", "true", defaults, true},
        {"text for a boolean", R"({"runInBackground": "true"})", defaults, true},
        {"number for a boolean", R"({"startAtLogin": 1})", defaults, true},
        {"null for a boolean", R"({"startAtLogin": null, "runInBackground": true})", defaults, true},
        {"invalid UTF-8", "{\"runInBackground\": true, \"x\": \"\xFF\"}", defaults, true},
        {"nested too deep",
         "{\"startAtLogin\": true, \"n\": " + std::string(30000, '[') + std::string(30000, ']') + "}", defaults, true},
        {"far too large", "{\"startAtLogin\": true}" + std::string(100 * 1024, ' '), defaults, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets its own folder, so a file set aside by one row cannot be mistaken for the
        // result of the next.
        TempFolder folder;
        const auto file = folder.path() / "settings.json";
        if (c.content) write_file(file, *c.content);

        const auto loaded = load_settings(file);
        EXPECT_EQ(loaded.settings, c.expected);
        EXPECT_EQ(loaded.file_was_bad, c.bad);
        if (c.bad) {
            EXPECT_FALSE(fs::exists(file)) << "a bad file must be out of the way of the next save";
            EXPECT_EQ(read_file(bad_settings_path(file)), *c.content) << "kept byte for byte";
        } else {
            // This also holds for the row without a file: nothing may be set aside when there was
            // nothing to read.
            EXPECT_FALSE(fs::exists(bad_settings_path(file)));
            if (c.content) {
                EXPECT_EQ(read_file(file), *c.content) << "a good file is not rewritten on load";
            }
        }
    }
}

TEST(LoadSettings, SomethingOtherThanAFileIsMovedAsideAsWell) {
    TempFolder folder;
    const auto file = folder.path() / "settings.json";
    fs::create_directory(file);
    // A folder with content cannot be removed by a plain delete, and finding this file again below
    // shows that the folder was moved whole.
    testing::touch(file / "inside");

    const auto loaded = load_settings(file);
    EXPECT_TRUE(loaded.file_was_bad);
    EXPECT_TRUE(fs::exists(bad_settings_path(file) / "inside"));
    EXPECT_TRUE(save_settings(file, {true, false})) << "the place is free for the next save";
    EXPECT_EQ(load_settings(file).settings, (Settings{true, false}));
}

TEST(LoadSettings, TheNewestBadFileIsTheOneKept) {
    TempFolder folder;
    const auto file = folder.path() / "settings.json";
    // A file set aside earlier already holds the name, so the move has to replace it and must not
    // fail or choose another name.
    write_file(bad_settings_path(file), "older");
    write_file(file, "newer");
    EXPECT_TRUE(load_settings(file).file_was_bad);
    EXPECT_EQ(read_file(bad_settings_path(file)), "newer");
}

TEST(SaveSettings, WritesWhatLoadReadsBack) {
    TempFolder folder;
    // None of the three folders exists yet; the first save has to create them all.
    const auto file = folder.path() / "no" / "folder" / "yet" / "settings.json";
    // Over the four rounds the three settings take different sequences: off on off on, off off on
    // on, and on off on on. If saving or loading alone mixed up two of them, at least one round
    // would fail. From the second round on, the save also replaces an existing file.
    for (const Settings settings : {Settings{false, false, true}, Settings{true, false, false},
                                    Settings{false, true, true}, Settings{true, true, true}}) {
        ASSERT_TRUE(save_settings(file, settings));
        EXPECT_EQ(load_settings(file).settings, settings);
    }
    // The last round turned all three on, so the exact text is known: two spaces of indent, the
    // keys in this order and a line feed at the end.
    EXPECT_EQ(read_file(file),
              "{\n  \"runInBackground\": true,\n  \"startAtLogin\": true,\n  \"notifyFailedLaunches\": true\n}\n");
    EXPECT_THAT(other_files(file.parent_path(), {"settings.json"}), ::testing::IsEmpty()) << "no temporary file left";
}

TEST(SaveSettings, FailsWithADescriptionWhenTheFolderCannotBeMade) {
    TempFolder folder;
    testing::touch(folder.path() / "a-file");
    // A plain file stands where the settings folder would have to be. The text of the failure must
    // name it, so that the reader can tell what is in the way.
    const auto failure = testing::failure_of(save_settings(folder.path() / "a-file" / "settings.json", {true, true}));
    ASSERT_TRUE(failure);
    EXPECT_THAT(*failure, ::testing::HasSubstr("a-file"));
}

// A crash between writing the new content and putting it in place: the old file
// is whole, and only a hidden temporary file is left, which loading ignores.
TEST(SaveSettings, AKillBeforeTheRenameLeavesTheOldFileWhole) {
    // EXPECT_EXIT runs the save in a child process, so the kill ends only the child while the
    // files it left can be examined here. The function passed to save_settings receives the
    // temporary file's path and is called after writing and before the rename.
    TempFolder folder;
    const auto file = folder.path() / "settings.json";
    ASSERT_TRUE(save_settings(file, {false, true}));
    const std::string before = read_file(file);

    // The save never returns: the process ends inside it.
    EXPECT_EXIT(static_cast<void>(save_settings(file, {true, false},
                                                [&](const fs::path& temporary) {
                                                    // The whole new content is on disk beside the old file.
                                                    if (read_file(temporary).find("\"runInBackground\": true") !=
                                                        std::string::npos)
                                                        std::raise(SIGKILL);
                                                    // Reached only if the temporary file does not hold
                                                    // the new content. The save then runs to its end,
                                                    // the child is not killed, and the EXPECT_EXIT check
                                                    // fails.
                                                    return true;
                                                })),
                ::testing::KilledBySignal(SIGKILL), "");

    EXPECT_EQ(read_file(file), before);
    const auto loaded = load_settings(file);
    EXPECT_FALSE(loaded.file_was_bad);
    EXPECT_EQ(loaded.settings, (Settings{false, true}));
    const auto leftovers = other_files(folder.path(), {"settings.json"});
    ASSERT_EQ(leftovers.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    // The leading dot is what makes the leftover hidden.
    EXPECT_EQ(leftovers[0].rfind(".settings.json.", 0), 0u) << leftovers[0];

    ASSERT_TRUE(save_settings(file, {true, false})) << "a leftover does not stand in the way";
    EXPECT_EQ(load_settings(file).settings, (Settings{true, false}));
}

// An update is stricter than the file: a key that loading ignores, such as `other`, makes the
// whole update fail here, even beside a valid one. Keys must match in letter case, and 1 or "yes"
// are not taken for true. An empty object is valid and changes nothing.
TEST(SettingsUpdate, AcceptsOnlyKnownKeysWithBooleans) {
    struct Case {
        nlohmann::json update;
        std::optional<Settings> applied_to_defaults;  // nothing: refused
        // Not read for accepted rows, where it is left empty.
        const char* reason_mentions;
    };
    const Case cases[] = {
        {nlohmann::json::object(), Settings{}, ""},
        {{{"runInBackground", true}}, Settings{true, false}, ""},
        {{{"startAtLogin", true}}, Settings{false, true}, ""},
        {{{"runInBackground", true}, {"startAtLogin", true}}, Settings{true, true}, ""},
        {{{"runInBackground", true}, {"other", true}}, std::nullopt, "`other`"},
        {{{"RunInBackground", true}}, std::nullopt, "`RunInBackground`"},
        {{{"startAtLogin", "yes"}}, std::nullopt, "`startAtLogin` must be a boolean, found a text"},
        {{{"startAtLogin", 1}}, std::nullopt, "found a number"},
        {{{"startAtLogin", nullptr}}, std::nullopt, "found null"},
        {nlohmann::json::array({true}), std::nullopt, "expected an object, found an array"},
        {nullptr, std::nullopt, "expected an object, found null"},
        {"runInBackground", std::nullopt, "found a text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.update.dump());
        const auto parsed = parse_settings_update(c.update);
        if (c.applied_to_defaults) {
            ASSERT_TRUE(parsed.ok());
            // Applying the update to fresh defaults turns it into complete settings that can be
            // compared in one step.
            EXPECT_EQ(parsed.value().applied_to(Settings{}), *c.applied_to_defaults);
        } else {
            ASSERT_FALSE(parsed);
            EXPECT_THAT(parsed.error(), ::testing::HasSubstr(c.reason_mentions));
        }
    }
    // What an update leaves out stays as it was.
    const auto only_login = parse_settings_update({{"startAtLogin", false}}).value();
    // Both settings start as on; only the one named in the update goes off.
    EXPECT_EQ(only_login.applied_to({true, true}), (Settings{true, false}));
}

// XDG_CONFIG_HOME counts only if it is an absolute path. With relative/config or an empty value
// the result is the same as without it, namely .config below HOME. With neither variable there is
// no path at all, which the settings store then has to cope with.
TEST(SettingsFilePath, FollowsXdgConfigHomeThenHome) {
    struct Case {
        std::optional<std::string> xdg_config_home;
        std::optional<std::string> home;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"/x/config", "/home/u", "/x/config/com.brenvik.zezo/settings.json"},
        {"relative/config", "/home/u", "/home/u/.config/com.brenvik.zezo/settings.json"},
        {"", "/home/u", "/home/u/.config/com.brenvik.zezo/settings.json"},
        {std::nullopt, "/home/u", "/home/u/.config/com.brenvik.zezo/settings.json"},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // An empty optional stands for a variable that is not set, which the table keeps apart
        // from one set to an empty text.
        ScopedVariable xdg("XDG_CONFIG_HOME", c.xdg_config_home);
        ScopedVariable home("HOME", c.home);
        const auto path = settings_file_path();
        EXPECT_EQ(path ? std::optional(path->string()) : std::nullopt, c.expected);
    }
}

}  // namespace
}  // namespace zezo
