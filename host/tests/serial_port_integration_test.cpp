// The serial seam over the real libserialport, against simulated pads.

#include "platform/serial_port.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <thread>

#include "foreign_holder.h"
#include "platform/device_node.h"
#include "result_testing.h"
#include "simulated_pad.h"

namespace zezo {
namespace {

using namespace std::chrono_literals;
using platform::PortKind;
using platform::ReadResult;
using platform::SerialPort;
using testing::PadOptions;
using testing::PadTransport;
using testing::SimulatedPad;
using Status = ReadResult::Status;

// Drives the system's serial ports against simulated pads, playing both ends of the line: what the
// pad sends is read from the port, and what the port writes is looked up in the pad. Tests open
// through open_port, or through refusal where the open has to fail. NodeOpens and descriptors_on
// watch from the side, through inotify and /proc, what an open does to the device node. Listings
// are compared by exact size, so the simulated pads must be the only ports present.
platform::SerialPorts& ports() { return platform::system_serial_ports(); }

// ADD_FAILURE records the reason but does not end the test, so a failed open comes back as null
// and the caller has to check the pointer before using it.
std::unique_ptr<SerialPort> open_port(const SimulatedPad& pad, std::chrono::milliseconds timeout) {
    auto opened = ports().open(pad.port_name(), timeout);
    if (!opened) {
        ADD_FAILURE() << opened.error().reason;
        return nullptr;
    }
    return std::move(opened).value();
}

// Why an open that must fail failed; a port that opened is a test failure.
platform::OpenFailure refusal(const SimulatedPad& pad) {
    auto opened = ports().open(pad.port_name(), 50ms);
    if (opened) {
        ADD_FAILURE() << "the port opened";
        return {};
    }
    return std::move(opened).error();
}

// Reads until the text has arrived whole or a read ends without data.
std::string read_text(SerialPort& port, std::size_t length) {
    // The length is a minimum: the last read may carry the text past it, by up to 63 bytes, and
    // such extra bytes then show up in the caller's comparison.
    std::string text;
    std::array<char, 64> buffer{};
    while (text.size() < length) {
        const ReadResult result = port.read(buffer);
        // A time-out ends the loop just as an error does, so a pad that sends too little gives a
        // short text instead of a test that hangs.
        if (result.status != Status::data) break;
        text.append(buffer.data(), result.count);
    }
    return text;
}

PadOptions usb_pad(std::uint16_t vendor_id, std::uint16_t product_id) {
    PadOptions options;
    options.vendor_id = vendor_id;
    options.product_id = product_id;
    return options;
}

PadOptions pad_on(PadTransport transport) {
    PadOptions options;
    options.transport = transport;
    return options;
}

// Tells whether a node was opened. Every open of a real serial port raises its DTR
// and RTS under whoever holds it; the system queues the event before open() returns
// (opens in a row show as one event, so this tells whether, not how often).
class NodeOpens {
public:
    // The watch has to exist before the open it should notice. IN_NONBLOCK lets take() stop at an
    // empty queue instead of waiting for the next event.
    explicit NodeOpens(const std::string& node) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(::inotify_add_watch(fd_, node.c_str(), IN_OPEN), 0) << node;
    }
    ~NodeOpens() { ::close(fd_); }
    // A copy would share the descriptor, and the second destructor would close a number that may
    // by then belong to something else.
    NodeOpens(const NodeOpens&) = delete;
    NodeOpens& operator=(const NodeOpens&) = delete;

    // Whether it was opened since the last call.
    bool take() {
        // The system fills the buffer with inotify_event records, hence the alignment. Their
        // content is not looked at, as the watch asks for opens alone.
        alignas(inotify_event) std::array<char, 4096> events{};
        // Reads until nothing is left, so that an old event cannot be taken for a new open at the
        // next call.
        bool opened = false;
        while (::read(fd_, events.data(), events.size()) > 0) opened = true;
        return opened;
    }

private:
    int fd_;
};

// How many of this process's descriptors are open on `node`.
int descriptors_on(const std::string& node) {
    // Uses stat, which does not open the node and so leaves no event for a NodeOpens watching it.
    // A node that is gone gives -1, which no expected count matches.
    struct stat wanted {};
    if (::stat(node.c_str(), &wanted) != 0) return -1;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        struct stat held {};
        // Compares device numbers rather than paths, so a descriptor opened under another name of
        // the same device counts too. The character device check leaves out ordinary files and the
        // folder being read here.
        if (::stat(entry.path().c_str(), &held) == 0 && S_ISCHR(held.st_mode) && held.st_rdev == wanted.st_rdev)
            ++count;
    }
    return count;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(SerialPortIntegration, ListsEachPortWithItsKindAndUsbIds) {
    SimulatedPad pad(usb_pad(0x239A, 0x80F4));
    SimulatedPad other_vendor(usb_pad(0x2E8A, 0x000A));
    SimulatedPad built_in(pad_on(PadTransport::native));
    SimulatedPad wireless(pad_on(PadTransport::bluetooth));

    const auto listing = ports().list();
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->size(), 4u);
    auto find = [&](const SimulatedPad& wanted) {
        for (const auto& port : *listing) {
            if (port.name == wanted.port_name()) return port;
        }
        // The empty PortInfo returned after this lets the loop below go on to the other pads.
        ADD_FAILURE() << wanted.port_name() << " not listed";
        return platform::PortInfo{};
    };
    struct Expected {
        const SimulatedPad& pad;
        PortKind kind;
        std::uint16_t vendor_id, product_id;
    };
    for (const Expected& expected :
         {Expected{pad, PortKind::usb, 0x239A, 0x80F4}, Expected{other_vendor, PortKind::usb, 0x2E8A, 0x000A},
          Expected{built_in, PortKind::unknown, 0, 0}, Expected{wireless, PortKind::bluetooth, 0, 0}}) {
        const auto port = find(expected.pad);
        EXPECT_EQ(port.kind, expected.kind) << port.name;
        EXPECT_EQ(port.vendor_id, expected.vendor_id) << port.name;
        EXPECT_EQ(port.product_id, expected.product_id) << port.name;
    }
}

TEST(SerialPortIntegration, UnpluggedPadIsNeitherListedNorOpened) {
    SimulatedPad pad;
    pad.unplug();
    const auto listing = ports().list();
    ASSERT_TRUE(listing);
    EXPECT_TRUE(listing->empty());
    const auto opened = refusal(pad);
    EXPECT_FALSE(opened.reason.empty());
}

TEST(SerialPortIntegration, CarriesBytesBothWays) {
    SimulatedPad pad;
    // The 5 s time-out is well above the 2 s limit below, so a read that waits for its whole
    // time-out fails the test.
    auto port = open_port(pad, 5s);
    ASSERT_TRUE(port);
    EXPECT_TRUE(port->set_dtr(true));

    EXPECT_EQ(testing::failure_of(port->write_all("LAYOUT_DATA_START\n")), std::nullopt);
    EXPECT_TRUE(pad.wait_for_received("LAYOUT_DATA_START\n", 2s)) << pad.received();
    EXPECT_EQ(pad.received(), "LAYOUT_DATA_START\n");

    // A read returns with what is waiting instead of holding out for a full buffer.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(pad.send("LAUNCH_APP:/usr/bin/true\r\n"));
    // The text is 26 bytes, 11 for the command, 13 for the path and 2 for the line ending, while
    // read_text offers a buffer of 64. The carriage return must arrive unchanged.
    EXPECT_EQ(read_text(*port, 26), "LAUNCH_APP:/usr/bin/true\r\n");
    EXPECT_LT(seconds_since(start), 2.0);
}

TEST(SerialPortIntegration, QuietPadTimesOutButUnpluggedPadIsAnError) {
    SimulatedPad pad;
    auto port = open_port(pad, 100ms);
    ASSERT_TRUE(port);
    std::array<char, 16> buffer{};

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port->read(buffer).status, Status::timeout);
    // Slightly under the 100 ms time-out, to leave room for rounding while still catching a read
    // that returns at once.
    EXPECT_GE(seconds_since(start), 0.09);

    pad.unplug();
    const ReadResult after_unplug = port->read(buffer);
    EXPECT_EQ(after_unplug.status, Status::error);
    EXPECT_FALSE(after_unplug.message.empty());
    EXPECT_FALSE(port->write_all("x\n"));
}

TEST(SerialPortIntegration, UnplugDuringAWaitEndsTheReadEarlyWithAnError) {
    SimulatedPad pad;
    auto port = open_port(pad, 5s);
    ASSERT_TRUE(port);
    std::thread unplugger([&] {
        // Gives the read below time to start waiting, so that the unplugging happens during the
        // wait and not before it.
        std::this_thread::sleep_for(200ms);
        pad.unplug();
    });
    std::array<char, 16> buffer{};
    const auto start = std::chrono::steady_clock::now();
    const ReadResult result = port->read(buffer);
    // Joined before the checks: the thread uses pad, and destroying a thread that was not joined
    // ends the program.
    unplugger.join();
    EXPECT_EQ(result.status, Status::error);
    // Between the unplugging at 0.2 s and the time-out at 5 s, so it tells which of the two ended
    // the read.
    EXPECT_LT(seconds_since(start), 2.0);
}

TEST(SerialPortIntegration, HeldPortRefusesASecondOpenUntilReleased) {
    SimulatedPad pad;
    auto holder = open_port(pad, 50ms);
    ASSERT_TRUE(holder);

    // We run as root, which TIOCEXCL alone would let through.
    const auto second = refusal(pad);
    EXPECT_FALSE(second.reason.empty());
    EXPECT_EQ(second.code, std::errc::device_or_resource_busy);
    EXPECT_TRUE(second.holders.empty()) << "this process is no other program";

    // The refused open must not have disturbed the holder's line.
    ASSERT_TRUE(pad.send("still here\n"));
    EXPECT_EQ(read_text(*holder, 11), "still here\n");

    holder.reset();
    // The port opened here is a temporary and closes again at the end of the statement.
    EXPECT_TRUE(open_port(pad, 50ms));
}

TEST(SerialPortIntegration, ARefusedOpenNamesTheProgramsThatHoldThePortNewestFirst) {
    SimulatedPad pad;
    // Held in an optional so that this holder can be ended halfway while the later one keeps the
    // port.
    std::optional<testing::ForeignHolder> holder(std::in_place, pad.port_name());
    ASSERT_TRUE(holder->held());
    // Started a few clock ticks later, so the start times differ.
    std::this_thread::sleep_for(50ms);
    const testing::ForeignHolder later(pad.port_name(), testing::ForeignHolder::Grip::open_only);
    ASSERT_TRUE(later.held());

    const auto refused = refusal(pad);
    EXPECT_EQ(refused.code, std::errc::device_or_resource_busy) << refused.reason;
    ASSERT_EQ(refused.holders.size(), 2u);
    // The later holder comes first although it was started second.
    EXPECT_EQ(refused.holders[0].process_id, later.pid());
    EXPECT_EQ(refused.holders[1].process_id, holder->pid());
    // Named in full, not cut to the system's 15 bytes.
    for (const auto& named : refused.holders) EXPECT_EQ(named.program, testing::ForeignHolder::program);

    // Only opened, without a lock, the port is still in use: the pad's lines would be
    // split between the two.
    holder.reset();
    const auto still = refusal(pad);
    EXPECT_EQ(still.code, std::errc::device_or_resource_busy) << still.reason;
    ASSERT_EQ(still.holders.size(), 1u);
    EXPECT_EQ(still.holders[0].process_id, later.pid());
}

TEST(SerialPortIntegration, AConnectionOpensTheNodeOnceAndAHeldPortNotAtAll) {
    SimulatedPad pad;
    // Set up before the first check, since a watch does not report opens that came before it.
    NodeOpens opens(pad.port_name());
    EXPECT_EQ(ports().obstacle(pad.port_name()), std::nullopt);
    EXPECT_FALSE(opens.take()) << "the check opened the port";
    auto port = open_port(pad, 50ms);
    ASSERT_TRUE(port);
    // Descriptors are counted because inotify merges opens in a row, so NodeOpens could not tell
    // one open from two.
    EXPECT_EQ(descriptors_on(pad.port_name()), 1) << "the port was opened before the open that keeps it";
    // Let go of first, so that the holders started below are the only ones on the port and are not
    // kept out by this test's own hold.
    port.reset();

    using Grip = testing::ForeignHolder::Grip;
    for (const Grip grip : {Grip::exclusive, Grip::open_only}) {
        const testing::ForeignHolder holder(pad.port_name(), grip);
        ASSERT_TRUE(holder.held());
        // In the first pass this also clears the event left by open_port, so the check at the end
        // of the pass answers for obstacle and refusal alone.
        opens.take();  // the holder's own
        const auto obstacle = ports().obstacle(pad.port_name());
        ASSERT_TRUE(obstacle);
        EXPECT_EQ(obstacle->code, std::errc::device_or_resource_busy);
        ASSERT_EQ(obstacle->holders.size(), 1u);
        EXPECT_EQ(obstacle->holders[0].process_id, holder.pid());
        const auto refused = refusal(pad);
        EXPECT_EQ(refused.code, std::errc::device_or_resource_busy) << refused.reason;
        EXPECT_FALSE(opens.take()) << "a held port was opened under its holder";
    }
}

TEST(SerialPortIntegration, TheGroupToJoinIsReadFromTheNode) {
    SimulatedPad pad;
    // The result lies in storage that a later group lookup may overwrite. The cases below copy the
    // group number out before the function under test runs.
    const group* dialout = ::getgrnam("dialout");
    ASSERT_NE(dialout, nullptr);
    struct Case {
        gid_t group;
        mode_t mode;
        std::optional<std::string> expected;
    };
    // A group is named if it may both read and write the node: 0660 gives dialout, while 0600
    // gives the group nothing and 0640 lets it read but not write. Group 0 is not offered even
    // with 0660.
    for (const Case& c : {Case{dialout->gr_gid, 0660, "dialout"}, Case{dialout->gr_gid, 0600, std::nullopt},
                          Case{dialout->gr_gid, 0640, std::nullopt}, Case{0, 0660, std::nullopt}}) {
        // Giving the node to another group needs root or the like, so the test stops here if it
        // may not.
        ASSERT_EQ(::chown(pad.port_name().c_str(), 0, c.group), 0);
        ASSERT_EQ(::chmod(pad.port_name().c_str(), c.mode), 0);
        EXPECT_EQ(platform::device_node_access_group(pad.port_name()), c.expected) << std::oct << c.mode;
    }
    EXPECT_EQ(platform::device_node_access_group("/dev/no-such-node"), std::nullopt);
}

TEST(SerialPortIntegration, WriteToAPadThatStopsReadingFailsWithinTheTimeOut) {
    SimulatedPad pad;
    auto port = open_port(pad, 300ms);
    ASSERT_TRUE(port);
    pad.stop_reading();

    // Far more than the line's buffers hold.
    const std::string frame(4 << 20, 'x');
    const auto start = std::chrono::steady_clock::now();
    const auto failure = testing::failure_of(port->write_all(frame));
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->empty());
    // The 300 ms time-out has to bound the write as a whole; a limit that began anew for every
    // small piece could run far longer.
    EXPECT_LT(seconds_since(start), 2.0);
    // Confirms that the failure was a real one: the pad did not get the whole frame.
    EXPECT_LT(pad.received().size(), frame.size());
}

}  // namespace
}  // namespace zezo
