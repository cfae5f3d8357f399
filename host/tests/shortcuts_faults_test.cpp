// The shortcut commands on a hostile shortcuts folder: one the user may not read, and
// one with ten thousand entries and symbolic-link loops. The commands still answer.

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "commands.h"
#include "scoped_environment.h"

namespace zezo {
namespace {

namespace fs = std::filesystem;
using testing::ScopedVariable;
using testing::ScopedWorkingDirectory;
using testing::TempFolder;
using testing::touch;

// The command's answer: "resolved <json>" or "rejected <text>".
std::string run_command(std::string_view name) {
    std::string answer = "unanswered";
    StateRegistry registry;
    const CommandContext context{registry, [](std::function<void()> task) { task(); }};
    auto responder = std::make_shared<Responder>(
        [&](bool resolved, std::string payload) { answer = (resolved ? "resolved " : "rejected ") + payload; });
    dispatch_command(name, nlohmann::json::object(), responder, context);
    return answer;
}

// Runs the command in a child that has given up root, which reads any folder, and
// returns its answer.
std::string run_command_unprivileged(std::string_view name) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_ends[0]);
        const gid_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(2);
        const std::string answer = run_command(name);
        const bool written = ::write(pipe_ends[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(pipe_ends[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed with " + std::to_string(status);
    return answer;
}

class HostileShortcutsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder);
        // Open to everyone on the way down, so only the folder's own mode decides.
        for (const fs::path& path : {roaming.path(), roaming.path() / "tolvane", work.path()})
            fs::permissions(path, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                                      fs::perms::group_read | fs::perms::others_read);
    }

    TempFolder roaming;
    TempFolder work;
    ScopedVariable appdata{"APPDATA", roaming.path().string()};
    ScopedWorkingDirectory cwd{work.path()};
    fs::path folder = roaming.path() / "tolvane" / "shortcuts";
};

TEST_F(HostileShortcutsFolder, UnreadableFolderFallsBackToTheWorkingDirectoryThenToNothing) {
    touch(folder / "hidden.lnk");
    touch(work.path() / "here.lnk");
    fs::permissions(folder, fs::perms::none);

    EXPECT_EQ(run_command_unprivileged("get_shortcuts_folder"), "resolved " + nlohmann::json(folder.string()).dump());
    EXPECT_EQ(run_command_unprivileged("scan_shortcuts_folder"), R"(resolved [{"name":"here","path":"./here.lnk"}])");

    fs::permissions(work.path(), fs::perms::none);
    EXPECT_EQ(run_command_unprivileged("scan_shortcuts_folder"), "resolved []");
}

TEST_F(HostileShortcutsFolder, TenThousandEntriesAndLinkLoopsAreListedInOrder) {
    constexpr const char* extensions[] = {".lnk", ".EXE", ".url", ".txt"};
    std::vector<std::string> expected;
    for (int entry = 0; entry < 10'000; ++entry) {
        char name[16];
        std::snprintf(name, sizeof name, "app-%05d", entry);
        const char* extension = extensions[entry % 4];
        touch(folder / (name + std::string(extension)));
        if (entry % 4 != 3) expected.push_back(name);
    }
    // Links that never reach a file, and one back to the folder itself.
    fs::create_symlink("loop.lnk", folder / "loop.lnk");
    fs::create_symlink("pong.exe", folder / "ping.exe");
    fs::create_symlink("ping.exe", folder / "pong.exe");
    fs::create_directory_symlink(".", folder / "self.url");

    const std::string answer = run_command("scan_shortcuts_folder");
    ASSERT_TRUE(answer.starts_with("resolved ")) << answer.substr(0, 200);
    const auto listing = nlohmann::json::parse(answer.substr(9));
    std::vector<std::string> names;
    for (const auto& entry : listing) names.push_back(entry.at("name"));
    EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace zezo
