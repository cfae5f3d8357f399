/*
 * Checks that programs started from here get their environment as this program found it, without
 * the variables it set or changed for itself. The first test gives the function that computes the
 * list its entries directly. The second changes real variables, starts a shell and reads back what
 * the shell saw.
 */
#include "platform/own_environment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/process.h"
#include "scoped_environment.h"

namespace zezo::platform {
namespace {

using Entries = std::vector<std::string>;

TEST(EnvironmentForPrograms, PutsOwnVariablesBackAsTheyWereFound) {
    struct Case {
        const char* what;
        Entries current;
        // Each variable goes with the value found before the change: nullopt when it was not set,
        // an empty string when it was set to nothing. The first is removed, the second comes back
        // as "X=".
        std::vector<OwnVariable<std::string>> own;
        Entries expected;
    };
    // Order counts in the comparison. In "found, then changed" the own entry is taken out and the
    // found value added at the end, behind "A=1".
    const Case cases[] = {
        {"nothing own", {"A=1", "B=2"}, {}, {"A=1", "B=2"}},
        {"set by us only", {"A=1", "JSC_useJIT=false"}, {{"JSC_useJIT", std::nullopt}}, {"A=1"}},
        {"found, then changed", {"JSC_useJIT=false", "A=1"}, {{"JSC_useJIT", "true"}}, {"A=1", "JSC_useJIT=true"}},
        {"found empty", {"X=ours"}, {{"X", ""}}, {"X="}},
        {"a longer name is another variable",
         {"JSC_useJITX=1", "JSC_useJIT=false"},
         {{"JSC_useJIT", std::nullopt}},
         {"JSC_useJITX=1"}},
        {"a value holding the name stays",
         {"A=JSC_useJIT=false"},
         {{"JSC_useJIT", std::nullopt}},
         {"A=JSC_useJIT=false"}},
    };
    for (const auto& c : cases) EXPECT_EQ(environment_for_programs(c.current, c.own), c.expected) << c.what;
}

#ifndef _WIN32
// Real processes: a started program sees the environment this program was started with.
// (On Windows the launch suite's recorder finds its record through the environment.)
TEST(EnvironmentForPrograms, AStartedProgramSeesNeitherNewNorChangedOwnVariables) {
    testing::TempFolder folder;
    const auto record = folder.path() / "seen";
    // Set before the own values below, so that "as found" is what there is to put back.
    testing::ScopedVariable found{"ZEZO_TEST_FOUND", "as found"};
    testing::ScopedVariable other{"ZEZO_TEST_OTHER", "other"};
    testing::ScopedVariable fresh{"ZEZO_TEST_NEW", std::nullopt};
    set_own_environment_variable("ZEZO_TEST_FOUND", "ours");
    set_own_environment_variable("ZEZO_TEST_NEW", "ours");
    EXPECT_STREQ(std::getenv("ZEZO_TEST_FOUND"), "ours") << "set for this process";

    // The shell takes the argument after the script as $0, here the record's path. "${NAME-unset}"
    // prints "unset" only for a variable that does not exist, not for an empty one. The text is
    // written beside the record and then renamed, so the record is complete as soon as it exists.
    ASSERT_TRUE(start_detached("/bin/sh", {"-c",
                                           R"(printf '%s|%s|%s' "${ZEZO_TEST_FOUND-unset}" "${ZEZO_TEST_NEW-unset}" )"
                                           R"("$ZEZO_TEST_OTHER" > "$0.part" && mv "$0.part" "$0")",
                                           record.string()}));
    // The program runs on its own, so its record is polled for. After ten seconds without one the
    // comparison below fails instead of the test hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(record) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(testing::read_file(record), "as found|unset|other");
}
#endif

}  // namespace
}  // namespace zezo::platform
