// The device listener and the layout upload over the real serial stack, in real time,
// against a simulated pad.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "device_discovery.h"
#include "device_listener.h"
#include "foreign_holder.h"
#include "layout_upload.h"
#include "result_testing.h"
#include "running_listener.h"
#include "shortcuts.h"
#include "simulated_pad.h"

namespace zezo {
namespace {

using namespace std::chrono_literals;
using testing::reconnect_timeout;
using testing::RunningListener;
using testing::SimulatedPad;

// Uploads through the connection and lock of the running listener, so the two contend for the port
// as they would in the program. Returns the failure's text, or no value on success.
std::optional<std::string> upload(RunningListener& listener, std::string_view payload) {
    return testing::failure_of(upload_layout(payload, *listener.connection, *listener.writing_lock,
                                             platform::system_serial_ports(), platform::system_clock()));
}

TEST(DeviceListenerIntegration, FollowsThePadAndStartsWhatItAsksFor) {
    // The process id keeps test runs that overlap from reading each other's records.
    const std::filesystem::path records =
        std::filesystem::temp_directory_path() / ("zezo-launches-" + std::to_string(::getpid()));
    std::filesystem::create_directories(records);
    ::setenv("ZEZO_LAUNCH_RECORDS", records.c_str(), 1);

    SimulatedPad pad;
    RunningListener listener;
    // The pad may speak only once the listener holds the port; a line sent earlier might find
    // nobody reading.
    ASSERT_TRUE(listener.wait_for_port(pad.port_name(), 2s));

    // The extra spaces and the carriage return are not part of the path: the program starts only
    // if the listener trims both ends.
    ASSERT_TRUE(pad.send(std::string("LAUNCH_APP:  ") + LAUNCH_RECORDER + " \r\n"));
    std::filesystem::path record;
    // Looks every 20 ms for up to 5 s, since the program runs in a process of its own and there is
    // nothing here to wait on.
    for (auto deadline = std::chrono::steady_clock::now() + 5s;
         record.empty() && std::chrono::steady_clock::now() < deadline;) {
        for (const auto& entry : std::filesystem::directory_iterator(records)) {
            // A name ending in .partial marks a record not yet complete; taking it could give half
            // the content.
            if (entry.path().extension() != ".partial") record = entry.path();
        }
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_FALSE(record.empty()) << "the marker program was not started";
    std::ifstream file(record, std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(file), {}};
    // Working directory, inherited descriptors (none: not the pad's port), argv[0].
    const std::string working_directory = content.substr(0, content.find('\0'));
    // Three fields, each ended by a NUL. After the directory come its NUL and the NUL of an empty
    // descriptor list, then the program's path. The explicit length of 2 is needed because a plain
    // literal would end at its first NUL.
    EXPECT_EQ(content.substr(working_directory.size()), std::string("\0\0", 2) + LAUNCH_RECORDER + '\0');
    std::filesystem::remove_all(records);

    pad.unplug();
    // The loss has to be seen before the pad is plugged in again, or the next wait could be met by
    // the old connection still on record.
    EXPECT_TRUE(listener.wait_for_port(std::nullopt, 1s)) << "still connected after the unplug";
    pad.plug();
    EXPECT_TRUE(listener.wait_for_port(pad.port_name(), reconnect_timeout)) << "re-plugged pad not found";
}

// The name decides the device path: "ttyACM20" is found as /dev/ttyACM20. The remaining options
// keep their defaults.
testing::PadOptions pad_of_second_vendor(std::string name) {
    testing::PadOptions options;
    options.name = std::move(name);
    options.vendor_id = 0x2E8A;
    return options;
}

// A pad with a console and a data port: /sys/class/tty lists the two in whatever
// order the kernel keeps, so both creation orders must give the later interface.
TEST(DeviceListenerIntegration, OfAPadsTwoPortsTakesTheLaterInterface) {
    struct Case {
        const char* first;
        const char* second;
        const char* expected;
    };
    // The first two cases swap the order of creation, so neither the first nor the last port made
    // can be the rule. The third needs the numbers compared as numbers: as text, ttyACM9 would
    // sort after ttyACM10 and win.
    for (const Case& c : {Case{"ttyACM20", "ttyACM21", "/dev/ttyACM21"}, Case{"ttyACM31", "ttyACM30", "/dev/ttyACM31"},
                          Case{"ttyACM9", "ttyACM10", "/dev/ttyACM10"}}) {
        SimulatedPad first(pad_of_second_vendor(c.first));
        SimulatedPad second(pad_of_second_vendor(c.second));
        // Asks the search directly, before a listener has opened either port; the listener must
        // then settle on the same one.
        EXPECT_EQ(find_device_port(), c.expected);
        RunningListener listener;
        EXPECT_TRUE(listener.wait_for_port(c.expected, 2s))
            << c.expected << ", not " << listener.port_name().value_or("none");
    }
}

// What the pad or its surroundings do during an upload. Only with answers and stops_reading can
// the listener connect first, and only answers ever sends a reply.
enum class PadBehaviour { answers, stops_reading, unplugged, held_elsewhere };

struct UploadCase {
    const char* name;
    PadBehaviour pad;
    // Sent byte for byte, so a case decides for itself whether its line is ended.
    std::string reply;  // what the pad answers after the end marker
    std::string payload;
    std::string expected;  // the failure's text (or its start, up to ": "); empty for success
};

// GoogleTest builds the test's name from this, so the names must be unique and hold only letters,
// digits and underscores.
std::string print_case(const ::testing::TestParamInfo<UploadCase>& info) { return info.param.name; }
// Without it a failure would print the case as raw bytes.
void PrintTo(const UploadCase& test, std::ostream* out) { *out << test.name; }

class LayoutUploadIntegration : public ::testing::TestWithParam<UploadCase> {};

// Sets up the pad's state, starts the listener, uploads, checks the outcome and then undoes the
// fault. Whatever happened to the upload, the listener has to find the pad again.
TEST_P(LayoutUploadIntegration, EndsWithItsOutcomeAndTheListenerReconnects) {
    const UploadCase& test = GetParam();
    SimulatedPad pad;
    // Declared out here so that the port stays held until the switch below lets it go.
    std::unique_ptr<platform::SerialPort> other_holder;
    if (test.pad == PadBehaviour::held_elsewhere) {
        // Opened before the listener starts, so the listener cannot get the port first.
        auto opened = platform::system_serial_ports().open(pad.port_name(), 50ms);
        ASSERT_TRUE(opened) << opened.error().reason;
        other_holder = std::move(opened).value();
    }
    if (test.pad == PadBehaviour::unplugged) pad.unplug();

    RunningListener listener;
    if (test.pad == PadBehaviour::answers || test.pad == PadBehaviour::stops_reading) {
        ASSERT_TRUE(listener.wait_for_port(pad.port_name(), 2s));
    } else {
        std::this_thread::sleep_for(200ms);  // the listener's search fails first, and it rests
    }
    // Only after the listener has connected, so that the upload is what meets the blocked pad.
    if (test.pad == PadBehaviour::stops_reading) pad.stop_reading();
    // The reply needs a thread of its own because upload blocks this one until it has an outcome.
    // It waits for the end marker so that the answer follows a complete frame; the 10 s limit
    // makes sure the join below returns.
    std::thread answering([&] {
        if (test.pad == PadBehaviour::answers && pad.wait_for_received("LAYOUT_DATA_END\n", 10s)) pad.send(test.reply);
    });
    const auto outcome = upload(listener, test.payload);
    // Joined before the first ASSERT that follows: returning from the test with a thread still
    // joinable would terminate the process.
    answering.join();

    if (test.expected.empty()) {
        EXPECT_EQ(outcome, std::nullopt);
    } else if (test.expected.ends_with(": ")) {
        // Followed by the system's description of the fault.
        ASSERT_TRUE(outcome);
        EXPECT_TRUE(outcome->starts_with(test.expected)) << *outcome;
        EXPECT_GT(outcome->size(), test.expected.size()) << *outcome;
    } else {
        EXPECT_EQ(outcome, test.expected);
    }
    EXPECT_FALSE(listener.writing());

    // Each branch first checks or removes its own fault; with the pad still unplugged or held, the
    // final wait for a reconnect could not succeed.
    switch (test.pad) {
    case PadBehaviour::answers:
        // The upload took the port from the listener and sent exactly the frame.
        EXPECT_EQ(pad.received(),
                  "LAYOUT_DATA_START\n" + std::string("{\n  \"layers\": [\n\n  ]\n}\n") + "LAYOUT_DATA_END\n");
        break;
    case PadBehaviour::stops_reading:
        pad.resume_reading();
        // Gives the pad time to take in what was already buffered, so that an end marker written
        // by mistake would be seen.
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(pad.received().find("LAYOUT_DATA_END"), std::string::npos) << "the frame went on after the failure";
        break;
    case PadBehaviour::unplugged: pad.plug(); break;
    case PadBehaviour::held_elsewhere: other_holder.reset(); break;
    }
    EXPECT_TRUE(listener.wait_for_port(pad.port_name(), reconnect_timeout)) << "the listener did not reconnect";
}

// Untidy on purpose. The frame expected above shows what must become of it: outer blank space is
// cut, CRLF becomes LF, the blank line and the indents inside stay, and the text ends in exactly
// one line feed.
const std::string layout = "\r\n {\r\n  \"layers\": [\r\n\r\n  ]\r\n}\r\n\n";

std::string long_layout() {
    // Far more than a line's buffers hold, so a pad that stops reading blocks the writes.
    std::string payload;
    // 64 lines of 1,025 bytes, 65,600 in all.
    for (int line = 0; line < 64; ++line) payload += std::string(1024, 'x') + "\n";
    return payload;
}

// The answer is judged by its first full line with the space around it trimmed, so "
// LAYOUT_OK\r\n" passes. Another case, further words, an earlier line such as READY or a missing
// line feed all end in the same refusal.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, LayoutUploadIntegration,
    ::testing::Values(
        UploadCase{"Confirmed", PadBehaviour::answers, " LAYOUT_OK\r\n", layout, ""},
        UploadCase{"LowerCaseAnswer", PadBehaviour::answers, "layout_ok\n", layout, "Macropad did not confirm save."},
        UploadCase{"LongerAnswer", PadBehaviour::answers, "LAYOUT_OK extra\n", layout,
                   "Macropad did not confirm save."},
        UploadCase{"EarlierLine", PadBehaviour::answers, "READY\nLAYOUT_OK\n", layout,
                   "Macropad did not confirm save."},
        UploadCase{"NoLineFeed", PadBehaviour::answers, "LAYOUT_OK", layout, "Macropad did not confirm save."},
        UploadCase{"PadStopsReading", PadBehaviour::stops_reading, "", long_layout(), "Write Error: "},
        UploadCase{"NoPad", PadBehaviour::unplugged, "", layout, "Macropad not connected."},
        UploadCase{"PortHeldElsewhere", PadBehaviour::held_elsewhere, "", layout, "Access Denied: "}),
    print_case);

// Here a separate process has the port, so the message can give its name and number; the
// PortHeldElsewhere case above checks only the start of the text.
TEST(LayoutUploadToAHeldPort, NamesTheProgramThatHoldsIt) {
    SimulatedPad pad;
    const testing::ForeignHolder holder(pad.port_name());
    // Without a holder in place the upload would meet a free port, and the text below would say
    // nothing about naming it.
    ASSERT_TRUE(holder.held());
    RunningListener listener;
    EXPECT_EQ(upload(listener, layout), "Access Denied: " + pad.port_name() + " is in use by " +
                                            testing::ForeignHolder::program + " (process " +
                                            std::to_string(holder.pid()) + ").");
    EXPECT_FALSE(listener.writing());
}

}  // namespace
}  // namespace zezo
