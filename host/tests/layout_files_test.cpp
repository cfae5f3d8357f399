#include "layout_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "faulty_files.h"
#include "scoped_environment.h"

namespace zezo {
namespace {

namespace fs = std::filesystem;
using testing::FaultyFiles;
using testing::TempFolder;
using testing::read_file;

void write(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

TEST(WriteFileAtomically, ReplacesTheTargetWholeAndLeavesNothingElse) {
    TempFolder folder;
    const auto target = folder.path() / "layout.json";
    for (const auto* existing : {static_cast<const char*>(nullptr), "old layout"}) {
        if (existing) write(target, existing);
        EXPECT_EQ(write_file_atomically(target, "{\"0\":{}}\n", platform::system_files()), std::nullopt);
        EXPECT_EQ(read_file(target), "{\"0\":{}}\n");
        EXPECT_EQ(testing::entry_names(folder.path()), std::vector<std::string>{"layout.json"});
    }
}

TEST(WriteFileAtomically, AFailureAtAnyStepKeepsTheOldFileAndCleansUp) {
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
        EXPECT_EQ(write_file_atomically(target, std::string(10000, 'x'), files),
                  "Cannot write \"" + target.string() + "\": " + c.reason);
        EXPECT_EQ(read_file(target), "old layout") << c.reason;
        EXPECT_EQ(testing::entry_names(folder.path()), std::vector<std::string>{"layout.json"}) << c.reason;
    }
}

TEST(WriteFileAtomically, AFolderThatIsGoneIsReportedWithItsReason) {
    TempFolder folder;
    const auto target = folder.path() / "gone" / "layout.json";
    EXPECT_EQ(write_file_atomically(target, "{}", platform::system_files()),
              "Cannot write \"" + target.string() + "\": No such file or directory");
}

TEST(ReadLayoutFile, GivesTheTextOrTheReasonItCannot) {
    TempFolder folder;
    const auto at = [&](const char* name) { return folder.path() / name; };
    write(at("good.json"), "{\"0\":{}}");
    write(at("limit.json"), std::string(max_layout_file_bytes, ' '));
    write(at("big.json"), std::string(max_layout_file_bytes + 1, ' '));
    write(at("latin1.json"), "{\"v\":\"\xE5\"}");
    fs::create_directory(at("folder.json"));

    struct Case {
        const char* name;
        std::optional<std::string> error;  // after the quoted path
    };
    const Case cases[] = {
        {"good.json", std::nullopt},
        {"limit.json", std::nullopt},
        {"missing.json", ": No such file or directory"},
        {"folder.json", ": Is a directory"},
        {"big.json", " is larger than 1 MiB"},
        {"latin1.json", " is not UTF-8 text"},
    };
    for (const auto& c : cases) {
        const auto read = read_layout_file(at(c.name), platform::system_files());
        if (!c.error) {
            EXPECT_EQ(read.error, std::nullopt) << c.name;
            EXPECT_EQ(read.text, read_file(at(c.name))) << c.name;
            continue;
        }
        const std::string quoted = "\"" + at(c.name).string() + "\"";
        const std::string prefix = c.error->front() == ':' ? "Cannot read " : "";
        EXPECT_EQ(read.error, prefix + quoted + *c.error) << c.name;
        EXPECT_EQ(read.text, "") << c.name;
    }
}

}  // namespace
}  // namespace zezo
