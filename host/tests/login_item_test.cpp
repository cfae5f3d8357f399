// The XDG autostart entry, checked the way the session reads it: GLib parses the
// key file, splits Exec and picks the comment of the session's language, and
// desktop-file-validate judges the whole entry.

#include "platform/login_item.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "mo_file.h"
#include "platform/linux/xdg_autostart.h"
#include "platform/process.h"
#include "result_testing.h"
#include "scoped_environment.h"

namespace zezo {
namespace {

namespace fs = std::filesystem;
using testing::ScopedVariable;
using testing::TempFolder;

// Points XDG_CONFIG_HOME at a temporary folder, so the tests write their entry there and leave the
// user's own autostart folder alone. The order of the members matters: the variable and the
// entry's path are both built from config, which has to exist first.
class XdgAutostart : public ::testing::Test {
protected:
    TempFolder config;
    ScopedVariable xdg_config_home{"XDG_CONFIG_HOME", config.path().string()};
    fs::path entry = config.path() / "autostart" / "com.brenvik.zezo.desktop";
    platform::LoginItem& login_item = platform::system_login_item();

    // The Exec line as the session runs it: key-file unescaping, "%%" to "%", then
    // the quoting rules.
    std::vector<std::string> exec_argv() {
        g_autoptr(GKeyFile) key_file = g_key_file_new();
        g_autoptr(GError) error = nullptr;
        if (!g_key_file_load_from_file(key_file, entry.c_str(), G_KEY_FILE_NONE, &error)) {
            ADD_FAILURE() << error->message;
            return {};
        }
        // GLib undoes the key file's own escapes here, such as a doubled backslash, so the quoting
        // rules below see the text one level down.
        g_autofree char* exec = g_key_file_get_string(key_file, "Desktop Entry", "Exec", &error);
        // Without an Exec key the result is empty, which fails the caller's comparison.
        if (!exec) return {};
        std::string expanded;
        for (const char* c = exec; *c; ++c) {
            expanded += *c;
            // Skips the second sign of a pair after the first was copied: "100%%/zezo" becomes
            // "100%/zezo".
            if (c[0] == '%' && c[1] == '%') ++c;
        }
        gchar** argv = nullptr;
        // Splits by the shell's quoting rules but expands nothing, so "$HOME" or a backtick in a
        // path comes back as written, provided the entry quoted it properly.
        if (!g_shell_parse_argv(expanded.c_str(), nullptr, &argv, &error)) {
            ADD_FAILURE() << error->message;
            return {};
        }
        std::vector<std::string> result(argv, argv + g_strv_length(argv));
        g_strfreev(argv);
        return result;
    }

    // desktop-file-validate's verdict: empty when the entry is valid.
    std::string validation_errors() {
        // Both output streams are joined because popen hands over only standard output.
        const std::string command = "desktop-file-validate '" + entry.string() + "' 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        std::string output;
        char buffer[512];
        while (const auto read = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, read);
        // The exit status is known only once the pipe is closed, after the output was read to its
        // end.
        const int status = ::pclose(pipe);
        // The exit status alone decides: output of a successful run is dropped, and the prefix
        // keeps a failure from looking like an empty, valid verdict when nothing was printed.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::string() : "failed: " + output;
    }
};

TEST_F(XdgAutostart, TheEntryStartsTheExecutableInTheBackgroundWhateverItsPath) {
    // Each path has something that one of the layers would change if it were not escaped: spaces
    // and quotes for the argument splitting, "%f" for the field codes, backslash and tab for the
    // key file.
    std::vector<std::string> paths = {
        "/usr/bin/brenvik-zezo",
        "/opt/Brenvik Zezo/brenvik-zezo",
        "/home/ana/it's \"quoted\"/zezo",
        "/home/ana/$HOME `date` 100%/zezo",
        "/home/ana/back\\slash;&|<>~*?#()/zezo",
        "/home/ana/tab\there/zezo",
        "/home/ana/Ünïcödé ✓/zezo",
        "/x/%f %u/zezo",
    };
    // Each character that the Exec line reserves, alone in a path.
    for (const char reserved : std::string_view(" \t\n\"'\\><~|&;$*?#()`"))
        paths.push_back(std::string("/opt/a") + reserved + "b/zezo");
    // All paths go through the same entry, so from the second one on, enable also has to replace
    // what an earlier path left there.
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(login_item.enable(path));
        // The path must arrive as one argument. An unquoted space would give three or more
        // elements.
        EXPECT_THAT(exec_argv(), ::testing::ElementsAre(path, "--background"));
        EXPECT_EQ(validation_errors(), "");
    }
}

TEST_F(XdgAutostart, IsRewrittenOnlyWhenItSaysSomethingElse) {
    ASSERT_TRUE(login_item.enable("/opt/zezo/brenvik-zezo"));
    const auto written = fs::last_write_time(entry);
    struct stat before {};
    ::stat(entry.c_str(), &before);

    ASSERT_TRUE(login_item.enable("/opt/zezo/brenvik-zezo"));
    struct stat same {};
    ::stat(entry.c_str(), &same);
    // The inode shows a file put in the other's place, the modification time below a write into
    // the same file. Together they rule out both ways of rewriting.
    EXPECT_EQ(same.st_ino, before.st_ino) << "an up-to-date entry is left alone";
    EXPECT_EQ(fs::last_write_time(entry), written);

    ASSERT_TRUE(login_item.enable("/moved/brenvik-zezo"));
    EXPECT_THAT(exec_argv(), ::testing::ElementsAre("/moved/brenvik-zezo", "--background"));
}

TEST_F(XdgAutostart, DisableRemovesTheEntryAndNeedsNone) {
    ASSERT_TRUE(login_item.enable("/opt/zezo/brenvik-zezo"));
    ASSERT_TRUE(fs::exists(entry));
    EXPECT_TRUE(login_item.disable());
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_TRUE(login_item.disable()) << "nothing to remove is not a failure";
    EXPECT_TRUE(fs::exists(entry.parent_path())) << "the autostart folder is the session's, not ours";
}

TEST_F(XdgAutostart, APathThatIsNotTextIsRefused) {
    // The byte 0xFF occurs nowhere in UTF-8, the encoding of desktop entries.
    const auto failure = testing::failure_of(login_item.enable("/opt/bad\xFF/brenvik-zezo"));
    ASSERT_TRUE(failure);
    EXPECT_THAT(*failure, ::testing::HasSubstr("not valid text"));
    // The refusal comes before anything is written, so no half-made entry is left for the session
    // to find.
    EXPECT_FALSE(fs::exists(entry));
}

// As msgfmt --desktop gives the installed entry: a Comment[xx] for each language whose
// catalog translates the comment.
TEST_F(XdgAutostart, TheCommentIsInEveryLanguageOfTheCatalogs) {
    TempFolder catalogs;
    // In a gettext catalog the translation of the empty string is the header, so each catalog
    // below starts with it.
    const std::string header = "Plural-Forms: nplurals=2; plural=n != 1;\n";
    // Has to be the very text the entry uses as its comment, since catalogs are looked up by the
    // untranslated string.
    const std::string comment = "Keeps the macro pad's App keys working";
    testing::put_catalog(catalogs.path(), "de",
                         testing::mo_file({{"", header}, {comment, "Hält die App-Tasten\nam Laufen"}}));
    testing::put_catalog(catalogs.path(), "pt_BR", testing::mo_file({{"", header}, {comment, "Mantém as teclas App"}}));
    // This catalog lacks the comment, so no Comment[fr] may appear, not even with the English
    // text.
    testing::put_catalog(catalogs.path(), "fr", testing::mo_file({{"", header}, {"Quit", "Quitter"}}));
    // A bracket in the name would end the key "Comment[x]y]" too early, so this folder has to be
    // passed over although it translates the comment.
    testing::put_catalog(catalogs.path(), "x]y", testing::mo_file({{"", header}, {comment, "no language's name"}}));
    const auto item = platform::xdg_autostart(catalogs.path());
    ASSERT_TRUE(item->enable("/usr/bin/brenvik-zezo"));
    EXPECT_EQ(validation_errors(), "");

    std::ifstream file(entry);
    std::vector<std::string> comments;
    for (std::string line; std::getline(file, line);)
        if (line.starts_with("Comment")) comments.push_back(line);
    // The raw lines show the line break of the German text as a backslash and an "n". A real one
    // would cut the value in two.
    EXPECT_THAT(comments, ::testing::ElementsAre("Comment=" + comment, "Comment[de]=Hält die App-Tasten\\nam Laufen",
                                                 "Comment[pt_BR]=Mantém as teclas App"));

    g_autoptr(GKeyFile) key_file = g_key_file_new();
    // Without this flag GLib keeps only the translations for the languages the test happens to run
    // under, and the German one could be gone.
    ASSERT_TRUE(g_key_file_load_from_file(key_file, entry.c_str(), G_KEY_FILE_KEEP_TRANSLATIONS, nullptr));
    // There is no "de_DE" key: GLib falls back from the country's variant to "de".
    g_autofree char* german = g_key_file_get_locale_string(key_file, "Desktop Entry", "Comment", "de_DE", nullptr);
    EXPECT_STREQ(german, "Hält die App-Tasten\nam Laufen");
}

TEST(CurrentExecutable, IsThisTestProgram) {
    const auto path = platform::current_executable();
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->is_absolute());
    // Compares the files themselves and not the spelling of their paths, as /proc/self/exe is a
    // link.
    EXPECT_TRUE(fs::equivalent(*path, "/proc/self/exe"));
}

}  // namespace
}  // namespace zezo
