/*
 * Checks how a URL is turned into the unpacked bytes of a packed page file. Two texts are
 * compressed with zlib at start-up, and a constant table points at the packed bytes, with a third
 * entry whose data cannot be unpacked. The tests hand this table, the origin and a URL to
 * serve_page_file and expect either the original text with its MIME type or no file at all.
 */
#include "shell/served_page.h"

#include <array>
#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

namespace zezo::shell {
namespace {

constexpr std::string_view origin = "https://page.test/";

// compressBound gives the largest size the packed text can need, so the buffer is big enough
// before compress runs. compress then stores the real size in size, and the resize cuts off the
// unused zero bytes behind it.
std::string compressed(const std::string& text) {
    uLongf size = compressBound(text.size());
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()), text.size());
    out.resize(size);
    return out;
}

// Globals in one source file are initialised from top to bottom: the texts must stand before their
// packed forms, and these before the table that keeps pointers into them.
const std::string index_text = "<!doctype html><script src=\"main.js\"></script>";
// The three escaped bytes are one UTF-8 character, so the unpacked size in the table counts bytes,
// not characters.
const std::string script_text = "console.log('\xE2\x9C\x93');";
const std::string packed_index = compressed(index_text);
const std::string packed_script = compressed(script_text);

// The span only points into the string. Passing a temporary would leave it dangling, which is why
// the packed strings are named globals.
std::span<const unsigned char> bytes_of(const std::string& text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

const std::array<PackedFile, 3> files{
    PackedFile{"index.html", "text/html", bytes_of(packed_index), index_text.size()},
    PackedFile{"main.js", "text/javascript", bytes_of(packed_script), script_text.size()},
    // Damaged: its bytes are not zlib data.
    PackedFile{"styles.css", "text/css", bytes_of(index_text), 10},
};

// The name ends at ? or #, so main.js?v=2 finds main.js.
TEST(ServedPage, ServesThePackedFileAUrlNamesUnderTheOrigin) {
    struct Case {
        std::string_view url;
        const std::string* body;
        std::string_view mime;
    };
    const Case cases[] = {
        {"https://page.test/index.html", &index_text, "text/html"},
        {"https://page.test/main.js", &script_text, "text/javascript"},
        {"https://page.test/main.js?v=2", &script_text, "text/javascript"},
        {"https://page.test/index.html#layer-3", &index_text, "text/html"},
    };
    for (const auto& [url, body, mime] : cases) {
        const auto file = serve_page_file(files, origin, url);
        // ASSERT ends the test here if nothing was served, before file is dereferenced below.
        ASSERT_TRUE(file) << url;
        EXPECT_EQ(file->bytes, *body) << url;
        EXPECT_EQ(file->mime_type, mime) << url;
    }
}

TEST(ServedPage, ServesNothingElse) {
    for (const std::string_view url : {
             "https://page.test/",              // no name
             "https://page.test/INDEX.HTML",    // names are exact
             "https://page.test/./index.html",  // no path resolution
             "https://page.test/sub/index.html", "https://page.test/index.html/",
             "https://page.test/favicon.ico",         // not packed
             "https://page.test.example/index.html",  // another host that starts alike
             "http://page.test/index.html",           // another scheme
             "https://other.test/index.html",         // another origin
             "https://page.test/styles.css",          // damaged data
         })
        EXPECT_FALSE(serve_page_file(files, origin, url)) << url;
}

TEST(ServedPage, TheBytesStayTheSameForEveryRequest) {
    const auto first = serve_page_file(files, origin, "https://page.test/index.html");
    const auto again = serve_page_file(files, origin, "https://page.test/index.html?again");
    ASSERT_TRUE(first && again);
    // Equal contents would not be enough: the pointers are compared, so both requests must hand
    // out the same buffer. The two URLs differ only in the query and name the same file.
    EXPECT_EQ(first->bytes.data(), again->bytes.data());
}

}  // namespace
}  // namespace zezo::shell
