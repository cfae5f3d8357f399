// The holders of a device node, read from a process folder laid out like /proc: each
// process a folder with its descriptors as links to what they have open. The node is
// /dev/null, which every machine has; /dev/zero stands for any other device.

#include "platform/device_node.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include "fake_clock.h"
#include "scoped_environment.h"

namespace zezo {

namespace platform {
// A failed comparison names the holders in their order.
void PrintTo(const PortHolder& holder, std::ostream* out) { *out << holder.process_id << " " << holder.program; }
}  // namespace platform

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::NodeHolders;
using platform::PortHolder;

const std::string node = "/dev/null";
constexpr auto rescan_after = 30s;

// The helpers are public because the lambdas of a later table reach them through a NodeHoldersTest
// reference, which protected access would refuse from the class that TEST_F derives. Each test
// gets a fresh object, so the process folder starts empty and holders_ remembers nothing.
class NodeHoldersTest : public ::testing::Test {
public:
    // A process that started `started` ticks after boot, with descriptors 0.. linked to `open_files`.
    void add_process(int pid, const std::string& program, unsigned long long started,
                     const std::vector<std::string>& open_files) {
        const fs::path folder = proc_.path() / std::to_string(pid);
        fs::create_directories(folder / "fd");
        // The kernel ends comm with a line feed, which is not part of the name. In the stat line
        // below, the start time is field 22, counting the name in parentheses as field 2; a reader
        // that split at spaces or stopped at the first closing parenthesis would take the wrong
        // field.
        std::ofstream(folder / "comm") << program << "\n";
        // A name with spaces and a parenthesis, as the real stat line may hold.
        std::ofstream(folder / "stat") << pid << " (" << program << " x) y) S 1 " << pid
                                       << " 0 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 " << started << " 0 0\n";
        for (std::size_t fd = 0; fd < open_files.size(); ++fd)
            fs::create_symlink(open_files[fd], folder / "fd" / std::to_string(fd));
    }
    void close_descriptor(int pid, int fd) {
        // Removes the link itself and leaves its target alone, as remove_all below does too; this
        // matters with targets such as /dev/null.
        fs::remove(proc_.path() / std::to_string(pid) / "fd" / std::to_string(fd));
    }
    void end_process(int pid) { fs::remove_all(proc_.path() / std::to_string(pid)); }

    testing::TempFolder proc_;
    testing::FakeClock clock_;
    NodeHolders holders_{clock_, proc_.path().string(), rescan_after};
};

TEST_F(NodeHoldersTest, AScanNamesEveryHolderOfTheNodeNewestFirst) {
    add_process(100, "getty", 500, {"/dev/zero", "/dev/null"});
    add_process(200, "minicom", 9000, {"/dev/zero", "/tmp/log", "/dev/null"});
    add_process(300, "editor", 9500, {"/dev/zero", "/home/user/notes"});
    add_process(400, "cat", 9000, {"/dev/null"});
    // Like the self entry of the real /proc, a folder whose name is not a process id; it must not
    // turn up as a holder or upset the scan.
    fs::create_directories(proc_.path() / "self" / "fd");

    // Processes 400 and 200 both started at 9000, so the higher id comes first; 100 started at 500
    // and is last. Process 300 started latest but has no link to the node.
    EXPECT_EQ(holders_.others(node), (std::vector<PortHolder>{{400, "cat"}, {200, "minicom"}, {100, "getty"}}));
    EXPECT_EQ(holders_.others("/dev/zero").size(), 3u);
    EXPECT_TRUE(holders_.others((proc_.path() / "100" / "comm").string()).empty()) << "not a device";
}

TEST_F(NodeHoldersTest, WhileTheHoldersStayOnlyTheirDescriptorsAreLookedAt) {
    add_process(200, "minicom", 9000, {"/dev/zero", "/dev/null"});
    ASSERT_EQ(holders_.others(node), (std::vector<PortHolder>{{200, "minicom"}}));

    // A later holder stays unseen until the next whole scan is due.
    add_process(300, "cat", 9500, {"/dev/null"});
    // One millisecond short of 30 s, process 300 stays unseen by both calls. The next advance
    // lands on exactly 30 s, and the scan is due at that point, not just after it.
    clock_.advance(rescan_after - 1ms);
    EXPECT_EQ(holders_.others(node), (std::vector<PortHolder>{{200, "minicom"}}));
    EXPECT_EQ(holders_.of_busy_port(node), (std::vector<PortHolder>{{200, "minicom"}}));
    clock_.advance(1ms);
    EXPECT_EQ(holders_.others(node), (std::vector<PortHolder>{{300, "cat"}, {200, "minicom"}}));
}

TEST_F(NodeHoldersTest, AHolderThatLetGoMeansAWholeScanAtOnce) {
    struct Case {
        const char* name;
        void (*let_go)(NodeHoldersTest&);
        std::vector<PortHolder> found;
    };
    const Case cases[] = {
        {"descriptor closed", [](NodeHoldersTest& test) { test.close_descriptor(200, 1); }, {{300, "cat"}}},
        {"process ended", [](NodeHoldersTest& test) { test.end_process(200); }, {{300, "cat"}}},
        {"its id reused by a new process",
         [](NodeHoldersTest& test) {
             // Id 200 has descriptor 1 on the node again; what differs is the start time, 9900
             // instead of 9000. Matching on id and descriptor alone would keep the name minicom.
             test.end_process(200);
             test.add_process(200, "other", 9900, {"/dev/zero", "/dev/null"});
         },
         {{200, "other"}, {300, "cat"}}},
        {"descriptor reused for another file",
         [](NodeHoldersTest& test) {
             test.close_descriptor(200, 1);
             fs::create_symlink("/dev/zero", test.proc_.path() / "200" / "fd" / "1");
         },
         {{300, "cat"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(proc_.path());
        fs::create_directories(proc_.path());
        NodeHolders holders(clock_, proc_.path().string(), rescan_after);
        add_process(200, "minicom", 9000, {"/dev/zero", "/dev/null"});
        ASSERT_EQ(holders.others(node).size(), 1u);
        // Added after the first look, process 300 can appear only through a whole scan. The clock
        // stands still here, so that scan comes from the holder having let go and not from the
        // interval.
        add_process(300, "cat", 9500, {"/dev/null"});
        c.let_go(*this);
        EXPECT_EQ(holders.others(node), c.found);
    }
}

TEST_F(NodeHoldersTest, NoHolderIsRememberedOnlyToNameABusyPort) {
    // The two calls treat an empty result differently. others scans again at once and finds
    // process 300 with the clock unmoved; of_busy_port keeps its empty answer for the interval, so
    // process 400 stays unseen until 30 s have passed.
    ASSERT_TRUE(holders_.others(node).empty());
    add_process(300, "cat", 9500, {"/dev/null"});
    // Before an open: a program may have opened the node since the last look.
    EXPECT_EQ(holders_.others(node), (std::vector<PortHolder>{{300, "cat"}}));

    // Refused by a holder this user may not look into: one scan per interval.
    end_process(300);
    holders_.forget();
    ASSERT_TRUE(holders_.of_busy_port(node).empty());
    add_process(400, "screen", 9600, {"/dev/null"});
    EXPECT_TRUE(holders_.of_busy_port(node).empty());
    clock_.advance(rescan_after);
    EXPECT_EQ(holders_.of_busy_port(node), (std::vector<PortHolder>{{400, "screen"}}));
}

TEST_F(NodeHoldersTest, AHolderIsNamedByItsExecutableRatherThanTheSystemsCutName) {
    using namespace std::string_literals;
    const std::string cut = "brenvik-zezo-ba";  // what comm holds: 15 bytes
    struct Case {
        const char* what;
        std::optional<std::string> executable;  // the target of /proc/<pid>/exe, when readable
        std::string command_line;
        std::string named;
    };
    // The executable's link gives the name when it can be read, else the first word of the command
    // line, else comm. Linux adds " (deleted)" to the link of a file that was replaced, which has
    // to be cut off. Words in cmdline end with a zero byte, so the literals carry the s suffix: a
    // string built from a plain literal would stop at the first one.
    const Case cases[] = {
        {"the executable's file name", "/usr/bin/brenvik-zezo-background", "brenvik-zezo-background\0--x\0"s,
         "brenvik-zezo-background"},
        {"an executable replaced since it started", "/usr/bin/brenvik-zezo-background (deleted)", "",
         "brenvik-zezo-background"},
        {"no executable to read: the command line's first word", std::nullopt,
         "/usr/local/bin/serial-monitor-deluxe\0-D\0/dev/ttyACM0\0"s, "serial-monitor-deluxe"},
        {"a command line of one bare word", std::nullopt, "serial-monitor-deluxe"s, "serial-monitor-deluxe"},
        {"neither: the system's name", std::nullopt, "", cut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(proc_.path());
        fs::create_directories(proc_.path());
        add_process(500, cut, 9000, {"/dev/null"});
        const fs::path folder = proc_.path() / "500";
        // The link may dangle, since the name comes from its text; leaving it out plays the part
        // of a link that cannot be read.
        if (c.executable) fs::create_symlink(*c.executable, folder / "exe");
        std::ofstream(folder / "cmdline", std::ios::binary) << c.command_line;
        NodeHolders holders(clock_, proc_.path().string(), rescan_after);
        EXPECT_EQ(holders.others(node), (std::vector<PortHolder>{{500, c.named}}));
    }
}

TEST_F(NodeHoldersTest, ForgettingOrAnotherNodeScansAgain) {
    add_process(200, "minicom", 9000, {"/dev/zero", "/dev/null"});
    ASSERT_EQ(holders_.others(node).size(), 1u);
    add_process(300, "cat", 9500, {"/dev/null"});
    holders_.forget();
    EXPECT_EQ(holders_.others(node).size(), 2u);

    add_process(400, "screen", 9600, {"/dev/null"});
    ASSERT_EQ(holders_.others("/dev/zero"), (std::vector<PortHolder>{{200, "minicom"}}));
    // Asking for /dev/zero replaced what was remembered for the node, so this is a whole scan and
    // finds 200, 300 and 400 with the clock unmoved.
    EXPECT_EQ(holders_.others(node).size(), 3u);
}

TEST(DeviceRule, IsInstalledWhenTheFirstRuleOfItsNameInUdevsOrderIsAFile) {
    const std::string rule = "70-brenvik-zezo.rules";
    struct Case {
        const char* what;
        std::vector<std::string> files;  // folders under the root holding a rule file
        std::vector<std::string> masks;  // folders holding a link to /dev/null of its name
        bool installed;
    };
    // In the last case the rule file is present under usr/lib, but the link of the same name under
    // etc comes first in udev's order and switches it off: finding a file somewhere is not enough.
    const Case cases[] = {
        {"nowhere (only rules of other names)", {}, {}, false},
        {"the package's folder", {"usr/lib/udev/rules.d"}, {}, true},
        {"the older system folder", {"lib/udev/rules.d"}, {}, true},
        {"the administrator's copy", {"etc/udev/rules.d"}, {}, true},
        {"a runtime copy", {"run/udev/rules.d"}, {}, true},
        {"disabled by the administrator", {"usr/lib/udev/rules.d"}, {"etc/udev/rules.d"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const testing::TempFolder root;
        for (const auto& folder : c.files) {
            fs::create_directories(root.path() / folder);
            std::ofstream(root.path() / folder / rule) << "SUBSYSTEM==\"tty\"\n";
        }
        for (const auto& folder : c.masks) {
            fs::create_directories(root.path() / folder);
            fs::create_symlink("/dev/null", root.path() / folder / rule);
        }
        // Done in each case, so even the first one has a rules folder with a rule in it, and the
        // answer has to come from the file name.
        fs::create_directories(root.path() / "usr/lib/udev/rules.d");
        std::ofstream(root.path() / "usr/lib/udev/rules.d/70-other.rules") << "\n";
        EXPECT_EQ(platform::device_rule_installed(root.path().string()), c.installed);
    }
}

}  // namespace
}  // namespace zezo
