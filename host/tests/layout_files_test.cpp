#include "layout_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "scoped_environment.h"

namespace zezo {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::read_file;

#ifdef _WIN32
constexpr const char* missing_file_reason = ": The system cannot find the file specified.";
constexpr const char* folder_reason = ": Access is denied.";
#else
constexpr const char* missing_file_reason = ": No such file or directory";
constexpr const char* folder_reason = ": Is a directory";
#endif

void write(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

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
        {"missing.json", missing_file_reason},
        {"folder.json", folder_reason},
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
