/*
 * Checks reading a layout file from disk: each case names an entry in a temporary folder and
 * expects either its exact bytes or a problem text with the quoted path. The contents are not
 * judged as a layout at this stage, so a file of nothing but spaces is read successfully.
 */
#include "layout_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "result_testing.h"
#include "scoped_environment.h"
#include "system_texts.h"

namespace zezo {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempFolder;

// Binary mode writes the bytes as given. The stream is a temporary, so the file is flushed and
// closed when the statement ends.
void write(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

TEST(ReadLayoutFile, GivesTheTextOrTheReasonItCannot) {
    TempFolder folder;
    const auto at = [&](const char* name) { return folder.path() / name; };
    write(at("good.json"), "{\"0\":{}}");
    // 1 MiB, the page's limit too: written out, so that a changed constant shows.
    write(at("limit.json"), std::string(1'048'576, ' '));
    write(at("big.json"), std::string(1'048'577, ' '));
    write(at("latin1.json"), "{\"v\":\"\xE5\"}");
    fs::create_directory(at("folder.json"));

    struct Case {
        const char* name;
        std::optional<std::string> error;  // after the quoted path
    };
    std::vector<Case> cases = {
        {"good.json", std::nullopt},
        {"limit.json", std::nullopt},
        {"missing.json", ": " + testing::no_such_file_text()},
        {"folder.json", " is a folder, not a file"},
        {"big.json", " is larger than 1 MiB"},
        {"latin1.json", " is not UTF-8 text"},
    };
#ifndef _WIN32
    // Refused unread: the read of a FIFO no one writes to would never end.
    ASSERT_EQ(::mkfifo(at("fifo.json").c_str(), 0600), 0);
    cases.push_back({"fifo.json", " is a named pipe (FIFO), not a file"});
    // The link leads to a device whose data never ends, so the target's kind has to be known
    // before reading.
    fs::create_symlink("/dev/zero", at("zero.json"));
    cases.push_back({"zero.json", " is a device, not a file"});
#endif
    for (const auto& c : cases) {
        const auto read = read_layout_file(at(c.name), platform::system_files());
        if (!c.error) {
            ASSERT_TRUE(read) << c.name << ": " << read.error();
            // Compared inside EXPECT_TRUE so that a failure prints the size and not a mebibyte of
            // text.
            EXPECT_TRUE(*read == read_file(at(c.name))) << c.name << ": a text of " << read->size() << " bytes";
            continue;
        }
        const std::string quoted = "\"" + at(c.name).string() + "\"";
        // A reason that starts with a colon follows Cannot read "path"; the others follow the
        // quoted path directly.
        const std::string prefix = c.error->front() == ':' ? "Cannot read " : "";
        EXPECT_EQ(testing::failure_of(read), prefix + quoted + *c.error) << c.name;
    }
}

}  // namespace
}  // namespace zezo
