/*
 * Checks the upload of a layout to the pad, on fake serial ports and mostly on a fake clock, so
 * that pauses take no real time and can be compared exactly. The payload becomes a frame of lines
 * between two markers; the upload raises the writing flag, waits for the hand-over, opens the
 * port, writes line by line and reads one line as confirmation. The on_write hooks run inside each
 * write and serve to look at the flag, let time pass, fail or block. One test runs three uploads
 * on threads of their own to check their order.
 */
#include "layout_upload.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <thread>

#include "fake_clock.h"
#include "fake_serial.h"
#include "result_testing.h"

namespace zezo {
namespace {

using namespace std::chrono_literals;
using testing::FakeRead;

std::vector<std::string> lines_of(std::string_view payload) {
    // The lines are copied into strings while the frame is still alive, so the result does not
    // depend on this local.
    const std::string frame = build_frame(payload);
    const auto views = frame_lines(frame);
    return {views.begin(), views.end()};
}

TEST(UploadFrame, SplitsThePayloadIntoLinesBetweenTheMarkers) {
    struct Case {
        const char* what;
        std::string payload;
        std::vector<std::string> lines;
    };
    // Trimming works on the ends of the whole payload, not on each line: "  \"a\": 1" keeps its
    // indent in the middle, while the spaces before "[ 1,  2 ]" go. Each line then loses at most
    // one CR before its LF, so "a\r\r\nb" gives "a\r" and "b". An empty payload still sends one
    // empty line between the markers.
    const Case cases[] = {
        {"empty", "", {"LAYOUT_DATA_START", "", "LAYOUT_DATA_END"}},
        {"all blank", " \r\n\t\xC2\xA0 ", {"LAYOUT_DATA_START", "", "LAYOUT_DATA_END"}},
        {"LF lines", "{\n  \"a\": 1\n}", {"LAYOUT_DATA_START", "{", "  \"a\": 1", "}", "LAYOUT_DATA_END"}},
        {"CR LF lines", "{\r\n  \"a\": 1\r\n}\r\n", {"LAYOUT_DATA_START", "{", "  \"a\": 1", "}", "LAYOUT_DATA_END"}},
        {"blank lines at the ends go, inner ones stay",
         "\n\n{\n\n}\n\n",
         {"LAYOUT_DATA_START", "{", "", "}", "LAYOUT_DATA_END"}},
        {"a lone CR stays", "a\rb\nc", {"LAYOUT_DATA_START", "a\rb", "c", "LAYOUT_DATA_END"}},
        {"only the CR before the LF goes", "a\r\r\nb", {"LAYOUT_DATA_START", "a\r", "b", "LAYOUT_DATA_END"}},
        {"inner spaces untouched", "  [ 1,  2 ]  ", {"LAYOUT_DATA_START", "[ 1,  2 ]", "LAYOUT_DATA_END"}},
    };
    for (const auto& c : cases) EXPECT_EQ(lines_of(c.payload), c.lines) << c.what;
}

// Holds everything an upload works with, so that a test can arrange the state, run once and look
// at what is left. The default payload has three lines, which makes five with the markers; the
// tables below count on that number.
struct Upload {
    ConnectionState connection;
    WritingLock writing_lock;
    testing::FakeSerialPorts ports;
    testing::FakeClock clock;

    std::optional<std::string> run(std::string_view payload = "{\r\n  \"0\": []\r\n}\r\n") {
        return testing::failure_of(upload_layout(payload, connection, writing_lock, ports, clock));
    }
    // Hooks call this on the uploading thread in the middle of a write, so the upload must have
    // let go of the mutex by then while the flag stays up.
    bool writing() {
        std::lock_guard lock(writing_lock.mutex);
        return writing_lock.writing;
    }
};

TEST(LayoutUpload, SendsTheFrameLineByLineAndSucceedsOnTheConfirmation) {
    Upload u;
    u.connection.port_name = "COM7";
    const auto port = u.ports.accept("COM7", {FakeRead::data("LAYOUT_OK\r\n")});
    std::vector<bool> writing_during;
    // The hook's answer decides the write: nullopt lets it through, and a text makes it fail with
    // that reason.
    port->on_write = [&](std::size_t) -> std::optional<std::string> {
        writing_during.push_back(u.writing());
        return std::nullopt;
    };

    EXPECT_EQ(u.run(), std::nullopt);
    EXPECT_EQ(port->writes,
              (std::vector<std::string>{"LAYOUT_DATA_START\n", "{\n", "  \"0\": []\n", "}\n", "LAYOUT_DATA_END\n"}));
    EXPECT_EQ(port->timeout, 5000ms);
    EXPECT_EQ(port->dtr, std::vector<bool>{true});
    EXPECT_EQ(u.ports.list_calls, 0) << "the listener's port name is used as it stands";
    EXPECT_EQ(writing_during, std::vector<bool>(5, true));
    EXPECT_TRUE(port->closed);
    EXPECT_FALSE(u.writing());
    EXPECT_EQ(u.connection.port_name, "COM7") << "the upload never writes ConnectionState";
}

TEST(LayoutUpload, WaitsForTheHandOverThenPausesAfterEveryLine) {
    Upload u;
    // The connection has no port name here, so the upload has to find the pad in the list of
    // ports.
    u.ports.listing = {testing::usb_port("COM9")};
    u.ports.accept("COM9", {FakeRead::data("LAYOUT_OK\n")});
    EXPECT_EQ(u.run("a\nb"), std::nullopt);
    EXPECT_EQ(u.ports.opened_names, std::vector<std::string>{"COM9"}) << "found by discovery";
    // Two payload lines and two markers make four writes. The pause follows the last line too,
    // which gives four pauses of 10 ms after the 600 ms for the hand-over.
    EXPECT_EQ(u.clock.sleeps(), (std::vector{600ms, 10ms, 10ms, 10ms, 10ms}));
}

TEST(LayoutUpload, PacesLinesAgainstDeadlinesSoSlowWritesDoNotAddUp) {
    Upload u;
    u.connection.port_name = "COM7";
    const auto port = u.ports.accept("COM7", {FakeRead::data("LAYOUT_OK\n")});
    std::vector<std::chrono::steady_clock::time_point> starts;
    port->on_write = [&](std::size_t index) -> std::optional<std::string> {
        starts.push_back(u.clock.now());
        // A write of 4 ms leaves 6 ms of its slot to sleep, so the next line starts 10 ms after
        // this one. The third write takes 25 ms and is followed by the full 10 ms, which gives the
        // gap of 35 ms. The lost time is not caught up: the gaps after it are 10 ms again.
        u.clock.advance(index == 2 ? 25ms : 4ms);  // one write overruns its slot
        return std::nullopt;
    };
    EXPECT_EQ(u.run("a\nb\nc\nd"), std::nullopt);
    ASSERT_EQ(starts.size(), 6u);
    std::vector<std::chrono::milliseconds> gaps;
    for (std::size_t i = 1; i < starts.size(); ++i)
        gaps.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(starts[i] - starts[i - 1]));
    EXPECT_EQ(gaps, (std::vector{10ms, 10ms, 35ms, 10ms, 10ms}))
        << "each line keeps a 10 ms slot; the overrun is followed by a full pause";
}

TEST(LayoutUpload, ReportsEveryLineWrittenWithTheTimeLeftWithoutChangingThePace) {
    struct Case {
        const char* what;
        std::chrono::milliseconds write_takes;
        std::vector<std::chrono::milliseconds> time_left;
    };
    const Case cases[] = {
        {"writes take no time: the pauses alone", 0ms, {40ms, 30ms, 20ms, 10ms, 0ms}},
        // Each write overruns its slot and is followed by a full pause: line n is out
        // 25 (n - 1) + 15 ms after the start; the rest goes at that average, rounded up.
        {"slow writes: the pace so far", 15ms, {60ms, 60ms, 44ms, 23ms, 0ms}},
    };
    for (const auto& c : cases) {
        Upload u;
        u.connection.port_name = "COM7";
        const auto port = u.ports.accept("COM7", {FakeRead::data("LAYOUT_OK\n")});
        std::vector<std::size_t> lines_written_at_write;
        std::vector<UploadProgress> reports;
        port->on_write = [&](std::size_t) -> std::optional<std::string> {
            // Notes how many reports exist while a line is being written. The first write must see
            // none, which shows that a line is reported after its write and not before.
            lines_written_at_write.push_back(reports.size());
            u.clock.advance(c.write_takes);
            return std::nullopt;
        };
        // Runs the same payload with the same write times but no progress callback, on a fixture
        // of its own, and keeps its sleeps for comparison. Sharing the fixture would mix the two
        // lists of pauses.
        const auto silent_pace = [&] {
            Upload quiet;
            quiet.connection.port_name = "COM7";
            const auto quiet_port = quiet.ports.accept("COM7", {FakeRead::data("LAYOUT_OK\n")});
            quiet_port->on_write = [&](std::size_t) -> std::optional<std::string> {
                quiet.clock.advance(c.write_takes);
                return std::nullopt;
            };
            quiet.run("a\nb\nc");
            return quiet.clock.sleeps();
        }();

        EXPECT_EQ(
            testing::failure_of(upload_layout("a\nb\nc", u.connection, u.writing_lock, u.ports, u.clock,
                                              [&](const UploadProgress& progress) { reports.push_back(progress); })),
            std::nullopt)
            << c.what;
        // Has to stop the test on a wrong count, because the loop uses the same index for the five
        // expected times.
        ASSERT_EQ(reports.size(), 5u) << c.what;
        for (std::size_t i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(reports[i].lines_written, i + 1) << c.what;
            EXPECT_EQ(reports[i].total_lines, 5u) << c.what;
            EXPECT_EQ(reports[i].time_left, c.time_left[i]) << c.what << ", line " << i + 1;
        }
        EXPECT_EQ(lines_written_at_write, (std::vector<std::size_t>{0, 1, 2, 3, 4})) << "reported after the write";
        EXPECT_EQ(u.clock.sleeps(), silent_pace) << c.what << ": the same pauses as without a report";
    }
}

TEST(LayoutUpload, APortThatWouldNotOpenIsDeniedInTheWordsOfTheDeviceNotice) {
    const auto refusal = [](int os_error, std::string text, std::vector<platform::PortHolder> holders = {}) {
        platform::OpenFailure result;
        result.reason = std::move(text);
        // An errno value in the generic category means the same on each platform, so these cases
        // do not depend on the system's own error numbers.
        result.code = std::error_code(os_error, std::generic_category());
        result.holders = std::move(holders);
        return result;
    };
    struct Case {
        const char* what;
        platform::OpenFailure failure;
        std::string result;
    };
    // A busy port is described by who holds it, and with several holders the first is named:
    // process 4242 appears in the text and 5000 does not. The other codes pass on the reason text
    // as it came.
    Case cases[] = {
        {"in use, the holder seen",
         refusal(EBUSY, "Device or resource busy", {{4242, "minicom"}, {5000, "ModemManager"}}),
         "Access Denied: /dev/ttyACM0 is in use by minicom (process 4242)."},
        {"in use, no holder visible", refusal(EBUSY, "Device or resource busy"),
         "Access Denied: /dev/ttyACM0 is in use by another program."},
        {"refused", refusal(EACCES, "Permission denied"), "Access Denied: Permission denied"},
        {"gone", refusal(ENOENT, "No such file or directory"), "Access Denied: No such file or directory"},
    };
    for (auto& c : cases) {
        Upload u;
        u.connection.port_name = "/dev/ttyACM0";
        // The failure is moved out of the table, so the cases are not const and each can be used
        // once.
        u.ports.refuse("/dev/ttyACM0", std::move(c.failure));
        EXPECT_EQ(u.run(), c.result) << c.what;
    }
}

TEST(LayoutUpload, ReportsNothingWhenNoLineIsWritten) {
    Upload u;  // no pad
    std::vector<UploadProgress> reports;
    EXPECT_EQ(testing::failure_of(upload_layout("{}", u.connection, u.writing_lock, u.ports, u.clock,
                                                [&](const UploadProgress& progress) { reports.push_back(progress); })),
              "Macropad not connected.");
    EXPECT_TRUE(reports.empty());
}

TEST(LayoutUpload, EndsWithTheFlagDownAndThePortClosedWhateverHappens) {
    struct Case {
        const char* what;
        std::function<void(Upload&)> arrange;
        std::optional<std::string> result;
        // Counts the writes that went through; the one that fails is not among them.
        std::size_t lines_written;
    };
    const auto pad_answers = [](std::deque<FakeRead> reads) {
        // The answers are captured by value, since the returned function runs long after the
        // parameter is gone.
        return [reads](Upload& u) {
            u.connection.port_name = "COM7";
            u.ports.accept("COM7", reads);
        };
    };
    // The confirmation is the first line the pad sends, complete with its line feed, and after
    // trimming it must equal LAYOUT_OK exactly, case included. Reads are joined until the line
    // feed, so "LAYOUT" and "_OK\nmore" confirm, and what follows the feed is ignored. A line
    // without a feed, bytes that are not UTF-8 and a read error all end in the same text, as the
    // pad's answer is then unknown.
    const Case cases[] = {
        {"no pad", [](Upload&) {}, "Macropad not connected.", 0},
        {"an empty port name", [](Upload& u) { u.connection.port_name = ""; }, "Macropad not connected.", 0},
        {"the port would not open",
         [](Upload& u) {
             u.connection.port_name = "COM7";
             u.ports.refuse("COM7", "The semaphore timeout period has expired.");
         },
         "Access Denied: The semaphore timeout period has expired.", 0},
        {"a write times out",
         [](Upload& u) {
             u.connection.port_name = "COM7";
             // The index starts at 0, so the third line fails and two writes remain on record.
             u.ports.accept("COM7")->on_write = [](std::size_t index) -> std::optional<std::string> {
                 if (index == 2) return "Operation timed out";
                 return std::nullopt;
             };
         },
         "Write Error: Operation timed out", 2},
        {"LAYOUT_OK", pad_answers({FakeRead::data("LAYOUT_OK\n")}), std::nullopt, 5},
        {"white space around it", pad_answers({FakeRead::data(" LAYOUT_OK\r\n")}), std::nullopt, 5},
        {"Unicode white space around it", pad_answers({FakeRead::data("\xC2\xA0LAYOUT_OK\xE3\x80\x80\n")}),
         std::nullopt, 5},
        {"in two reads", pad_answers({FakeRead::data("LAYOUT"), FakeRead::data("_OK\nmore")}), std::nullopt, 5},
        {"lower case", pad_answers({FakeRead::data("layout_ok\n")}), "Macropad did not confirm save.", 5},
        {"a longer word", pad_answers({FakeRead::data("LAYOUT_OKAY\n")}), "Macropad did not confirm save.", 5},
        {"more after it", pad_answers({FakeRead::data("LAYOUT_OK extra\n")}), "Macropad did not confirm save.", 5},
        {"only its start", pad_answers({FakeRead::data("LAYOUT_O\n")}), "Macropad did not confirm save.", 5},
        {"another line first", pad_answers({FakeRead::data("LAYOUT_DATA_START\nLAYOUT_OK\n")}),
         "Macropad did not confirm save.", 5},
        {"no line feed, then silence", pad_answers({FakeRead::data("LAYOUT_OK"), FakeRead::timeout()}),
         "Macropad did not confirm save.", 5},
        {"silence", pad_answers({}), "Macropad did not confirm save.", 5},
        {"a read failure", pad_answers({FakeRead::error(EIO)}), "Macropad did not confirm save.", 5},
        {"not UTF-8", pad_answers({FakeRead::data("LAYOUT_OK\xFF\n")}), "Macropad did not confirm save.", 5},
    };
    for (const auto& c : cases) {
        Upload u;
        c.arrange(u);
        EXPECT_EQ(u.run(), c.result) << c.what;
        EXPECT_FALSE(u.writing()) << c.what;
        // Each way out has to count the upload as finished, or the lock would go on counting one
        // that has ended.
        EXPECT_EQ(u.writing_lock.uploads_queued, u.writing_lock.uploads_finished) << c.what;
        // The wait for the hand-over comes before the search for a port, so even an upload without
        // a pad has slept once.
        EXPECT_EQ(u.clock.sleeps().front(), 600ms) << c.what;
        EXPECT_LE(u.ports.opened_ports.size(), 1u) << c.what;
        for (const auto& port : u.ports.opened_ports) {
            EXPECT_TRUE(port->closed) << c.what;
            EXPECT_EQ(port->writes.size(), c.lines_written) << c.what;
            EXPECT_LE(port->read_calls, 2u) << c.what << ": one line is read, no more";
        }
    }
}

TEST(LayoutUpload, OverlappingUploadsTakeThePortOneAfterAnotherInOrder) {
    ConnectionState connection;
    connection.port_name = "COM7";
    WritingLock writing_lock;
    testing::FakeSerialPorts ports;
    testing::InstantClock clock;
    const auto flag_up = [&] {
        std::lock_guard lock(writing_lock.mutex);
        return writing_lock.writing;
    };
    // Polls until the given number of uploads has joined the queue. Testing for equality is enough
    // because the test starts the next upload only after the count is reached. The loop has no
    // time limit, so an upload that never queues would hang the test.
    const auto wait_until_queued = [&](std::uint64_t count) {
        for (;;) {
            {
                std::lock_guard lock(writing_lock.mutex);
                if (writing_lock.uploads_queued == count) return;
            }
            std::this_thread::yield();
        }
    };

    std::promise<void> first_writing;
    std::promise<void> release_first;
    const auto first = ports.accept("COM7", {FakeRead::data("LAYOUT_OK\n")});
    // share() makes the captured future copyable, which a callable kept in a std::function must
    // be.
    first->on_write = [&, release = release_first.get_future().share()](std::size_t index) {
        // Blocks in the first write alone: a promise can be fulfilled once, and a second set_value
        // would throw.
        if (index == 0) {
            first_writing.set_value();
            release.wait();
        }
        return std::optional<std::string>();
    };
    const auto second = ports.accept("COM7", {FakeRead::data("LAYOUT_OK\n")});
    const auto third = ports.accept("COM7", {FakeRead::data("LAYOUT_OK\n")});
    // Atomic because the hooks set it on the upload threads and the test reads it on its own.
    std::atomic<bool> flag_stayed_up = true;
    const auto check_flag = [&](std::size_t) {
        if (!flag_up()) flag_stayed_up = false;
        return std::optional<std::string>();
    };
    second->on_write = check_flag;
    third->on_write = check_flag;

    const auto upload = [&](std::string payload) {
        // The async policy forces a thread of its own. A deferred call would not start before
        // get(), and the wait for the first write would never end. The payload is copied because
        // the parameter is gone when the thread runs.
        return std::async(std::launch::async, [&, payload] {
            return testing::failure_of(upload_layout(payload, connection, writing_lock, ports, clock));
        });
    };
    auto a = upload("A");
    first_writing.get_future().wait();
    // B is started only when A holds the port, and C only when B is in the queue, so the order of
    // asking is certain and not left to the thread scheduler.
    auto b = upload("B");
    wait_until_queued(2);
    auto c = upload("C");
    wait_until_queued(3);
    EXPECT_EQ(ports.opened_ports.size(), 1u) << "the queued uploads wait for the port";
    // Released only after the check that one port was opened; earlier, the waiting uploads could
    // already have moved on.
    release_first.set_value();

    EXPECT_EQ(a.get(), std::nullopt);
    EXPECT_EQ(b.get(), std::nullopt);
    EXPECT_EQ(c.get(), std::nullopt);
    // Entry 0 is the start marker, so entry 1 holds the payload and shows which upload got the
    // second port.
    EXPECT_EQ(second->writes.at(1), "B\n") << "uploads run in the order they were asked for";
    EXPECT_EQ(third->writes.at(1), "C\n");
    EXPECT_TRUE(flag_stayed_up) << "the flag stays up while an upload waits";
    EXPECT_FALSE(flag_up());
    EXPECT_TRUE(first->closed && second->closed && third->closed);
}

}  // namespace
}  // namespace zezo
