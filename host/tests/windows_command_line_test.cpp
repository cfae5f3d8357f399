/*
 * Checks how a program's name and its arguments become one Windows command line. Two tests compare
 * the exact text; on Windows a third joins awkward arguments and feeds the line to
 * CommandLineToArgvW, expecting the same list back, with widen and narrow converting between UTF-8
 * and UTF-16.
 */
#include "platform/windows/command_line.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "platform/windows/wide_text.h"
#endif

namespace zezo::platform {
namespace {

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
    struct Case {
        std::string argument;
        std::string quoted;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"C:\\dir\\file.url", "C:\\dir\\file.url"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"a\\\\b c", "\"a\\\\b c\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quote_windows_argument(c.argument), c.quoted) << c.argument;
}

TEST(WindowsCommandLine, ProgramIsAlwaysQuotedAndMayHoldNoQuote) {
    EXPECT_EQ(windows_command_line("explorer.exe", {"C:\\a b\\Site.url"}), "\"explorer.exe\" \"C:\\a b\\Site.url\"");
    // Windows reads the program's name without backslash escapes, so its last backslash stays
    // single, and a quote inside it cannot be written at all.
    EXPECT_EQ(windows_command_line("C:\\Tools\\", {}), "\"C:\\Tools\\\"");
    EXPECT_EQ(windows_command_line("a\"b.exe", {}), std::nullopt);
    EXPECT_EQ(windows_command_line("", {}), std::nullopt);
}

#ifdef _WIN32
// Arguments that a naive join would split, merge or unescape.
const std::vector<std::string> hostile_arguments = {
    "",
    "plain",
    "two words",
    "tab\there",
    "new\nline",
    "\"",
    "\"quoted\"",
    "say \"hi\"",
    "C:\\Program Files\\",
    "C:\\trailing\\\\",
    "\\\\server\\share",
    "back\\\"slash quote",
    "a\\\\\"b",
    "\\",
    "\\\\\"",
    "& del /q * | echo ^ %PATH% < > !x!",
    "-rf",
    "/c calc",
    "caf\xC3\xA9 \xF0\x9F\x8E\xB9",
    " leading and trailing ",
};

// What the started program gets back from Windows' own parser.
std::vector<std::string> parsed(const std::string& line) {
    int count = 0;
    wchar_t** items = CommandLineToArgvW(widen(line).c_str(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(narrow(items[i]));
    // One LocalFree releases the array and its strings together, so the texts are copied out
    // first.
    LocalFree(items);
    return arguments;
}

TEST(WindowsCommandLine, HostileArgumentsRoundTripThroughCommandLineToArgvW) {
    const std::string programs[] = {"explorer.exe", "C:\\Program Files\\Tool\\tool.exe", "C:\\dir\\",
                                    "\\\\server\\share\\x.exe", "caf\xC3\xA9.exe"};
    for (const auto& program : programs) {
        const auto line = windows_command_line(program, hostile_arguments);
        ASSERT_TRUE(line);
        std::vector<std::string> expected{program};
        expected.insert(expected.end(), hostile_arguments.begin(), hostile_arguments.end());
        EXPECT_EQ(parsed(*line), expected) << *line;
        for (const auto& argument : hostile_arguments) {
            // Alone, each argument is also the last on the line, with nothing after it.
            EXPECT_EQ(parsed(*windows_command_line(program, {argument})), (std::vector<std::string>{program, argument}))
                << argument;
        }
    }
}
#endif

}  // namespace
}  // namespace zezo::platform
