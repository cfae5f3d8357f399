// The Windows serial seam over a COM port that Wine maps onto a simulated pad
// (run under support/wine_pad.py), in real time. Wine's SetupAPI lists no COM
// ports, so the listener and the upload find the pad through a listing of our own;
// Wine also lets a second open of a port succeed, so exclusivity is not tested here.

#include "platform/serial_port.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

#include "layout_upload.h"
#include "platform/clock.h"
#include "platform/timer_resolution.h"
#include "port_turn.h"
#include "result_testing.h"
#include "running_listener.h"
#include "wine_pad_link.h"

namespace zezo {
namespace {

using namespace std::chrono_literals;
using platform::ReadResult;
using Status = ReadResult::Status;
using testing::RunningListener;
using testing::WinePadLink;

// The machine's ports, with the pad listed as Windows would list a USB pad.
class PadListing final : public platform::SerialPorts {
public:
    explicit PadListing(std::string name) : name_(std::move(name)) {}
    std::optional<std::vector<platform::PortInfo>> list() override {
        // A fixed answer that stays the same after the pad is unplugged, so a listener can learn
        // of the loss from the open port but not from this list.
        return std::vector{platform::PortInfo{name_, platform::PortKind::usb, 0x239A, 0x8107}};
    }
    // Opening goes to the real system ports; the listing is the one part that is replaced.
    platform::OpenedPort open(const std::string& name, std::chrono::milliseconds timeout) override {
        return platform::system_serial_ports().open(name, timeout);
    }

private:
    std::string name_;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class WindowsSerial : public ::testing::Test {
protected:
    WinePadLink pad;
    // Built from the pad's port name, so pad has to be declared above it. The listener and the
    // upload are given this object, while open() below goes to the system ports directly.
    PadListing ports{pad.port_name()};

    std::unique_ptr<platform::SerialPort> open(std::chrono::milliseconds timeout) {
        auto opened = platform::system_serial_ports().open(pad.port_name(), timeout);
        if (!opened) {
            ADD_FAILURE() << opened.error().reason;
            return nullptr;
        }
        return std::move(opened).value();
    }
};

TEST_F(WindowsSerial, ReadsAsSoonAsBytesArriveAndWritesWholeBuffers) {
    // Far above the 2 s limit checked below, so a read that sits out its time-out is noticed.
    const auto port = open(5000ms);
    ASSERT_TRUE(port);
    EXPECT_TRUE(port->set_dtr(true));

    std::thread late_pad([&] {
        std::this_thread::sleep_for(200ms);
        pad.send("hello\n");
    });
    // Much larger than the 6 bytes sent, so the read has to return with a buffer that is mostly
    // empty.
    std::array<char, 8192> buffer{};
    const auto start = std::chrono::steady_clock::now();
    std::string got;
    // The text may arrive in pieces, so reads are joined until the line ends.
    while (got.find('\n') == std::string::npos) {
        const ReadResult result = port->read(buffer);
        ASSERT_EQ(result.status, Status::data) << result.message;
        got.append(buffer.data(), result.count);
    }
    late_pad.join();
    EXPECT_EQ(got, "hello\n");
    EXPECT_LT(seconds_since(start), 2.0) << "the read waited for its 5 s time-out";

    // With the line end added, 20,001 bytes must reach the pad from a single write_all call.
    const std::string big(20000, 'x');
    EXPECT_EQ(testing::failure_of(port->write_all(big + "\n")), std::nullopt);
    EXPECT_TRUE(pad.wait_for_received(big + "\n", 5s));
}

TEST_F(WindowsSerial, AQuietPadTimesOutAndAVanishedOneIsAnError) {
    const auto port = open(50ms);
    ASSERT_TRUE(port);
    std::array<char, 64> buffer{};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port->read(buffer).status, Status::timeout);
    // The limit lies a little under the 50 ms time-out, to allow for rounding.
    EXPECT_GE(seconds_since(start), 0.04) << "returned without waiting: a busy listener";
    EXPECT_LT(seconds_since(start), 1.0);

    pad.unplug();
    ReadResult result;
    // The loss need not show in the very first read. Up to 100 reads of at most about 50 ms each
    // give it some 5 s to appear.
    for (int i = 0; i < 100 && result.status != Status::error; ++i) result = port->read(buffer);
    EXPECT_EQ(result.status, Status::error);
    EXPECT_FALSE(result.message.empty());
}

TEST_F(WindowsSerial, AWaitForInputEndsWhenBytesArriveOrWhenWoken) {
    const auto port = open(50ms);
    ASSERT_TRUE(port);
    platform::Wakeup wakeup;

    std::thread waker([&] {
        std::this_thread::sleep_for(200ms);
        wakeup.signal();
    });
    auto start = std::chrono::steady_clock::now();
    // False means the wait was ended by the wakeup, true that input is there to read.
    EXPECT_FALSE(port->wait_for_input(wakeup));
    waker.join();
    // Also well past the port's 50 ms time-out for reads, so that time-out must not end this wait.
    EXPECT_GE(seconds_since(start), 0.15) << "ended before the signal";
    EXPECT_LT(seconds_since(start), 1.0);
    // A signal left standing would end the next wait at once, before the pad has sent anything.
    EXPECT_FALSE(wakeup.consume()) << "the ended wait took the signal back";

    std::thread late_pad([&] {
        std::this_thread::sleep_for(200ms);
        pad.send("late\n");
    });
    start = std::chrono::steady_clock::now();
    EXPECT_TRUE(port->wait_for_input(wakeup));
    late_pad.join();
    EXPECT_LT(seconds_since(start), 1.0);

    // Bytes that are already waiting end the wait at once.
    std::this_thread::sleep_for(100ms);
    start = std::chrono::steady_clock::now();
    // The wait before this one reported the bytes but did not take them, so the same input ends
    // this wait as well, and the read below still gets the whole line.
    EXPECT_TRUE(port->wait_for_input(wakeup));
    EXPECT_LT(seconds_since(start), 0.1);
    std::array<char, 64> buffer{};
    const ReadResult result = port->read(buffer);
    ASSERT_EQ(result.status, Status::data) << result.message;
    EXPECT_EQ(std::string(buffer.data(), result.count), "late\n");
}

TEST_F(WindowsSerial, AQuietPadIsWaitedForAndAnUploadGetsThePortAtOnce) {
    RunningListener listener([](const std::string&) {}, ports);
    ASSERT_TRUE(listener.wait_for_port(pad.port_name(), 5s));
    // Gives the listener time to settle into waiting on the quiet port, which is the state the
    // upload has to interrupt.
    std::this_thread::sleep_for(300ms);

    const auto asked = std::chrono::steady_clock::now();
    // Asks for the port as an upload does and keeps the turn until the test ends. The clock was
    // started before it, so the time spent getting the turn counts towards the 50 ms.
    const PortTurn turn(*listener.writing_lock);
    {
        std::unique_lock lock(listener.connection->mutex);
        // An empty port name means the listener has closed the port. The 1 s here merely keeps a
        // failing test from hanging; the limit that matters is the 50 ms below.
        ASSERT_TRUE(listener.connection->changed.wait_for(lock, 1s, [&] { return !listener.connection->port_name; }));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 50ms) << "the port was not let go of at once";
}

TEST_F(WindowsSerial, APadUnpluggedWhileTheListenerWaitsIsLetGo) {
    RunningListener listener([](const std::string&) {}, ports);
    ASSERT_TRUE(listener.wait_for_port(pad.port_name(), 5s));
    std::this_thread::sleep_for(300ms);

    pad.unplug();
    // PadListing still names the pad at this point, so the listener has to notice the loss through
    // the port it holds.
    EXPECT_TRUE(listener.wait_for_port(std::nullopt, 5s));
}

TEST_F(WindowsSerial, TheListenerLaunchesWhatThePadAsksFor) {
    // Declared before the listener, so that the list and its mutex are destroyed after it and
    // outlive its callback.
    std::mutex mutex;
    std::vector<std::string> launches;
    RunningListener listener(
        [&](const std::string& path) {
            std::lock_guard lock(mutex);
            launches.push_back(path);
        },
        ports);
    ASSERT_TRUE(listener.wait_for_port(pad.port_name(), 5s));

    // The first line is no command and must start nothing. Of the second, the spaces around the
    // path and the carriage return are dropped, while the space inside "Program Files" stays.
    ASSERT_TRUE(pad.send("noise\nLAUNCH_APP:  C:\\Program Files\\Tool\\tool.exe \r\n"));
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (!launches.empty() || std::chrono::steady_clock::now() > deadline) break;
        }
        // Sleeps with the mutex released, since the callback needs it to add the launch.
        std::this_thread::sleep_for(10ms);
    }
    std::lock_guard lock(mutex);
    EXPECT_EQ(launches, std::vector<std::string>{"C:\\Program Files\\Tool\\tool.exe"});
}

TEST_F(WindowsSerial, AnUploadTakesThePortFromTheListenerAndIsConfirmed) {
    RunningListener listener([](const std::string&) {}, ports);
    ASSERT_TRUE(listener.wait_for_port(pad.port_name(), 5s));

    // Mixes line endings, letters of two bytes in UTF-8 and an empty last line, so the framing
    // meets more than plain text.
    std::string payload = "{\n";
    for (int key = 0; key < 20; ++key) payload += "  \"key" + std::to_string(key) + "\": \"caf\xC3\xA9\",\r\n";
    payload += "  \"end\": true\n}\n\n";
    std::thread confirming_pad([&] {
        // The pad confirms after the end marker has come in, so the upload cannot succeed on an
        // answer given too early.
        if (pad.wait_for_received("LAYOUT_DATA_END\n", 10s)) pad.send("LAYOUT_OK\r\n");
    });
    const auto answer =
        upload_layout(payload, *listener.connection, *listener.writing_lock, ports, platform::system_clock());
    confirming_pad.join();

    EXPECT_TRUE(answer) << answer.error();
    const std::string frame = build_frame(payload);
    std::string expected;
    // What the pad should get is each line of the frame followed by a single line feed, with
    // nothing in between from the listener.
    for (const auto line : frame_lines(frame)) expected += std::string(line) + "\n";
    EXPECT_EQ(pad.received(), expected);
    // The upload must have given its turn back by the time it returns, or the listener could not
    // take the port again.
    EXPECT_FALSE(listener.writing());
    EXPECT_TRUE(listener.wait_for_port(pad.port_name(), testing::reconnect_timeout)) << "the listener comes back";
}

// Real time: the pauses between an upload's lines are the system timer's.
TEST(UploadPacing, TenMillisecondPausesHoldOnTheSystemTimer) {
    // Has to live until the loop is done, as the finer timer is meant to hold for all the pauses.
    [[maybe_unused]] const platform::FineTimerResolution fine_timer;
    platform::Clock& clock = platform::system_clock();
    constexpr int pauses = 50;
    const auto start = clock.now();
    auto deadline = start;
    // Each deadline is counted from the one before and not from the moment of waking, so a late
    // wake-up is not added to the pauses that follow.
    for (int i = 0; i < pauses; ++i) clock.sleep_until(deadline += upload_line_pause);
    const double average_ms = std::chrono::duration<double, std::milli>(clock.now() - start).count() / pauses;
    // Over 50 pauses the two limits mean at least 500 ms and less than 600 ms in total.
    EXPECT_GE(average_ms, 10.0);
    EXPECT_LT(average_ms, 12.0) << "a coarse timer stretches each pause to its tick";
}

}  // namespace
}  // namespace zezo
