#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "faulty_files.h"
#include "scoped_environment.h"
#include "system_texts.h"

namespace zezo::platform {
namespace {

namespace fs = std::filesystem;
using testing::FaultyFiles;
using testing::TempFolder;
using testing::read_file;

void write(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

TEST(ReplaceFileAtomically, ReplacesTheTargetWholeAndLeavesNothingElse) {
    TempFolder folder;
    const auto target = folder.path() / "layout.json";
    for (const auto* existing : {static_cast<const char*>(nullptr), "old layout"}) {
        if (existing) write(target, existing);
        EXPECT_EQ(replace_file_atomically(target, "{\"0\":{}}\n", MissingFolders::fail), std::nullopt);
        EXPECT_EQ(read_file(target), "{\"0\":{}}\n");
        EXPECT_EQ(testing::entry_names(folder.path()), std::vector<std::string>{"layout.json"});
    }
}

TEST(ReplaceFileAtomically, AFailureAtAnyStepKeepsTheOldFileAndCleansUp) {
    struct Case {
        FaultyFiles::Fault fault;
        const char* reason;
    };
    const Case cases[] = {
        {FaultyFiles::Fault::create_half_written, "No space left on device"},
        {FaultyFiles::Fault::replace, "Permission denied"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const auto target = folder.path() / "layout.json";
        write(target, "old layout");
        FaultyFiles files(c.fault);
        EXPECT_EQ(replace_file_atomically(target, std::string(10000, 'x'), MissingFolders::fail, files),
                  "Cannot write \"" + target.string() + "\": " + c.reason);
        EXPECT_EQ(read_file(target), "old layout") << c.reason;
        EXPECT_EQ(testing::entry_names(folder.path()), std::vector<std::string>{"layout.json"}) << c.reason;
    }
}

TEST(ReplaceFileAtomically, AMissingFolderIsReportedOrMadeAsAsked) {
    TempFolder folder;
    const auto target = folder.path() / "gone" / "layout.json";
    EXPECT_EQ(replace_file_atomically(target, "{}", MissingFolders::fail),
              "Cannot write \"" + target.string() + "\": " + testing::no_such_folder_text());
    EXPECT_FALSE(fs::exists(target.parent_path()));

    EXPECT_EQ(replace_file_atomically(target, "{}", MissingFolders::create), std::nullopt);
    EXPECT_EQ(read_file(target), "{}");

    testing::touch(folder.path() / "a-file");
    const auto blocked = folder.path() / "a-file" / "layout.json";
    const auto failure = replace_file_atomically(blocked, "{}", MissingFolders::create);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->starts_with("Cannot create \"" + blocked.parent_path().string() + "\": ")) << *failure;
}

}  // namespace
}  // namespace zezo::platform
