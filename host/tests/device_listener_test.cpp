/*
 * Steps a DeviceListener by hand through its states, against fake serial ports and a fake clock,
 * and checks what it publishes, opens, sleeps and launches. A fixture holds the connection state
 * and the writing lock, which the listener shares with the tests. One step makes one move, so the
 * tests count steps: a check of the writing flag, a search, then a connection or a rest that leads
 * back to the check. The watcher test also waits in real time, since its callback arrives on
 * another thread. The last test calls launch_path directly, without a listener.
 */
#include "device_listener.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "fake_clock.h"
#include "fake_serial.h"

namespace zezo {
namespace {

using namespace std::chrono_literals;
using State = DeviceListener::State;
using testing::FakeRead;

// The listener is declared last because it is built from the members above it, and C++ initialises
// members in declaration order. Its launch callback captures this, so a copy of the fixture would
// still push into the launches of the first one.
struct Listener {
    std::shared_ptr<ConnectionState> connection = std::make_shared<ConnectionState>();
    std::shared_ptr<WritingLock> writing_lock = std::make_shared<WritingLock>();
    testing::FakeSerialPorts ports;
    testing::FakeClock clock;
    std::vector<std::string> launches;
    DeviceListener listener{connection, writing_lock, ports, clock,
                            [this](const std::string& path) { launches.push_back(path); }};

    std::optional<std::string> published() {
        std::lock_guard lock(connection->mutex);
        return connection->port_name;
    }
    void set_writing(bool writing) {
        std::lock_guard lock(writing_lock->mutex);
        writing_lock->writing = writing;
    }
    // Plugs in a pad on COM7 whose next open succeeds with these reads.
    std::shared_ptr<testing::FakePortLog> plug(std::deque<FakeRead> reads = {}) {
        ports.listing = {testing::usb_port("COM7")};
        return ports.accept("COM7", std::move(reads));
    }
    void step_to(State state) {
        // Takes no step when the state is already reached. The limit of ten, a little over three
        // rounds of check, search and rest, turns a state that never comes into a failure instead
        // of a hang.
        for (int i = 0; i < 10 && listener.state() != state; ++i) listener.step();
        ASSERT_EQ(listener.state(), state);
    }
    void steps(int count) {
        for (int i = 0; i < count; ++i) listener.step();
    }
};

TEST(DeviceListener, ConnectsToThePadAndPublishesItsPort) {
    Listener l;
    const auto port = l.plug();
    EXPECT_EQ(l.listener.state(), State::checking);
    l.listener.step();
    EXPECT_EQ(l.listener.state(), State::searching);
    l.listener.step();
    EXPECT_EQ(l.listener.state(), State::connected);
    EXPECT_EQ(l.published(), "COM7");
    EXPECT_EQ(port->timeout, 50ms);
    EXPECT_EQ(port->dtr, std::vector<bool>{true});
    EXPECT_TRUE(l.clock.sleeps().empty());

    l.steps(5);  // a quiet pad: each step is one wait for input, ended by a wake-up
    EXPECT_EQ(l.listener.state(), State::connected);
    EXPECT_EQ(port->idle_waits, 5u);
    EXPECT_EQ(port->read_calls, 0u) << "a quiet pad is waited for, not read on a time-out";
    EXPECT_FALSE(port->closed);
    EXPECT_TRUE(l.clock.sleeps().empty());
}

TEST(DeviceListener, YieldsEvery200msWhileAnUploadWrites) {
    Listener l;
    l.plug();
    l.set_writing(true);
    // A round under the flag takes two steps, one that sees the flag and one that sleeps 200 ms,
    // so six steps make three sleeps and end back in checking.
    l.steps(6);
    EXPECT_EQ(l.listener.state(), State::checking);
    EXPECT_EQ(l.clock.sleeps(), (std::vector{200ms, 200ms, 200ms}));
    EXPECT_EQ(l.ports.list_calls, 0) << "no search while the flag is up";

    l.set_writing(false);
    l.step_to(State::connected);
    EXPECT_EQ(l.published(), "COM7");
}

TEST(DeviceListener, RestsWhenThereIsNoPadToOpen) {
    struct Case {
        const char* what;
        std::function<void(testing::FakeSerialPorts&)> arrange;
    };
    const Case cases[] = {
        {"no ports", [](auto&) {}},
        {"a failing listing", [](auto& ports) { ports.listing = std::nullopt; }},
        {"another vendor", [](auto& ports) { ports.listing = {testing::usb_port("COM7", 0x0403)}; }},
        {"the open fails",
         [](auto& ports) {
             ports.listing = {testing::usb_port("COM7")};
             ports.refuse("COM7", "Device or resource busy");
         }},
    };
    for (const auto& c : cases) {
        Listener l;
        c.arrange(l.ports);
        l.steps(2);
        EXPECT_EQ(l.listener.state(), State::resting) << c.what;
        EXPECT_EQ(l.published(), std::nullopt) << c.what;
        l.listener.step();
        EXPECT_EQ(l.listener.state(), State::checking) << c.what;
        EXPECT_EQ(l.clock.sleeps(), std::vector{2500ms}) << c.what;
        l.steps(3);
        EXPECT_EQ(l.ports.list_calls, 2) << c.what << ": searches again after the rest";
    }
}

TEST(DeviceListener, WithoutAPadListsAgainOnlyOnceThePortsChangeOrEveryTwelfthRest) {
    // One search and its rest: checking, searching, resting.
    const auto search_and_rest = [](Listener& l) { l.steps(3); };

    Listener quiet;  // no pad and nothing changes: a listing every 12 rests (30 s)
    quiet.ports.mark = 1;
    // Listings fall on searches 1, 13 and 25, with twelve rests of 2500 ms between them, so 25
    // rounds make 3 listings; 24 rounds would show just 2.
    for (int search = 0; search < 25; ++search) search_and_rest(quiet);
    EXPECT_EQ(quiet.ports.list_calls, 3);
    EXPECT_EQ(quiet.clock.sleeps(), std::vector(25, 2500ms)) << "the rests themselves are unchanged";
    EXPECT_EQ(quiet.published(), std::nullopt);

    Listener plugged;  // a pad comes: the next search finds it
    plugged.ports.mark = 1;
    search_and_rest(plugged);
    search_and_rest(plugged);
    EXPECT_EQ(plugged.ports.list_calls, 1);
    plugged.plug();
    plugged.ports.mark = 2;
    plugged.step_to(State::connected);
    EXPECT_EQ(plugged.ports.list_calls, 2);
    EXPECT_EQ(plugged.published(), "COM7");

    Listener arriving;  // a pad that comes while the ports are listed is found after one rest
    arriving.ports.mark = 1;
    // Runs within the first listing, too late to change its empty result, and moves the mark from
    // 1 to 2. The listener therefore has to remember the mark it saw before listing: one taken
    // afterwards would be 2, match at the next search and hide the pad until the twelfth rest.
    arriving.ports.after_listing = [&arriving] {
        if (arriving.ports.list_calls > 1) return;
        arriving.plug();
        arriving.ports.mark = 2;
    };
    search_and_rest(arriving);
    EXPECT_EQ(arriving.published(), std::nullopt);
    arriving.step_to(State::connected);
    EXPECT_EQ(arriving.ports.list_calls, 2);

    Listener refused;  // a pad that will not open is tried after every rest
    refused.ports.mark = 1;
    refused.ports.listing = {testing::usb_port("COM7")};
    for (int search = 0; search < 3; ++search) {
        // The mark stays at 1 throughout, yet each of the three rounds lists and opens. A failed
        // open must not count as a search that found nothing, or the pad would stay shut for up to
        // twelve rests after the cause is gone.
        refused.ports.refuse("COM7", "Device or resource busy");
        search_and_rest(refused);
    }
    EXPECT_EQ(refused.ports.list_calls, 3);
    EXPECT_EQ(refused.ports.opened_names.size(), 3u);

    Listener unplugged;  // once the pad is gone, the first search lists whatever the mark
    unplugged.ports.mark = 1;
    const auto port = unplugged.plug({FakeRead::error(EIO)});
    unplugged.step_to(State::connected);
    // The EIO read ends the connection. From resting, each search_and_rest below runs as rest,
    // check, search: the first lists although the mark is still 1, the second skips the listing,
    // so the count stops at 2.
    unplugged.step_to(State::resting);
    EXPECT_TRUE(port->closed);
    unplugged.ports.listing = std::vector<platform::PortInfo>{};
    search_and_rest(unplugged);
    search_and_rest(unplugged);
    EXPECT_EQ(unplugged.ports.list_calls, 2);
}

TEST(DeviceListener, ATimeOutKeepsThePortAndDropsThePartialLine) {
    Listener l;
    const auto port = l.plug({FakeRead::data("LAUNCH_APP:C:\\a"), FakeRead::timeout(), FakeRead::data("pp.exe\n"),
                              FakeRead::timeout(), FakeRead::data("LAUNCH_APP:C:\\b.exe\n")});
    l.step_to(State::connected);
    // Five scripted reads and three steps to spare. The time-out discards the partial line, so
    // "pp.exe" arrives as a line without the prefix and is ignored; were the part before it kept,
    // C:\app.exe would be launched too.
    l.steps(8);
    EXPECT_EQ(l.listener.state(), State::connected);
    EXPECT_FALSE(port->closed);
    EXPECT_EQ(l.launches, std::vector<std::string>{"C:\\b.exe"});
}

TEST(DeviceListener, AReadFailureClosesThePortAndSearchesAgainAfterARest) {
    struct Case {
        const char* what;
        FakeRead failure;
    };
    // In UTF-8 the byte C3 needs a continuation byte from 80 to BF after it; the parenthesis is
    // 28, so the third line is invalid although it carries the launch prefix.
    const Case cases[] = {
        {"the pad unplugged", FakeRead::error(EIO)},
        {"a failure without a code", FakeRead::error()},
        {"a line that is not UTF-8", FakeRead::data("LAUNCH_APP:\xC3(\n")},
    };
    for (const auto& c : cases) {
        Listener l;
        const auto first = l.plug({FakeRead::timeout(), c.failure, FakeRead::data("LAUNCH_APP:never\n")});
        l.step_to(State::connected);
        // One step for the time-out, which keeps the port, and one for the failure. The launch
        // line queued behind them must not be launched once the port is closed.
        l.steps(2);
        EXPECT_EQ(l.listener.state(), State::resting) << c.what;
        EXPECT_TRUE(first->closed) << c.what;
        EXPECT_EQ(l.published(), std::nullopt) << c.what;
        EXPECT_TRUE(l.launches.empty()) << c.what;

        const auto second = l.ports.accept("COM7");
        l.step_to(State::connected);
        EXPECT_EQ(l.clock.sleeps(), std::vector{2500ms}) << c.what;
        EXPECT_EQ(l.published(), "COM7") << c.what;
        EXPECT_EQ(l.ports.opened_names.size(), 2u) << c.what;
    }
}

TEST(DeviceListener, LetsGoOfThePortBeforeTheNextReadOnceTheFlagIsUp) {
    Listener l;
    const auto port = l.plug({FakeRead::data("LAUNCH_APP:C:\\a.exe\n")});
    l.listener.step();  // checks the flag while it is still down
    l.set_writing(true);
    l.listener.step();
    EXPECT_EQ(l.listener.state(), State::connected) << "the flag rose after the check: the port is opened";
    EXPECT_EQ(l.published(), "COM7");
    // With the port open, the flag is looked at before the port is read: the waiting launch line
    // is left alone, the port is closed and its published name withdrawn.
    l.listener.step();
    EXPECT_EQ(l.listener.state(), State::resting);
    EXPECT_TRUE(port->closed);
    EXPECT_EQ(port->read_calls, 0u);
    EXPECT_EQ(l.published(), std::nullopt);
    EXPECT_TRUE(l.launches.empty());

    l.steps(3);  // rest, then yield while the upload holds the port
    EXPECT_EQ(l.clock.sleeps(), (std::vector{2500ms, 200ms}));
    EXPECT_EQ(l.ports.opened_names.size(), 1u);
}

TEST(DeviceListener, HandlesTheLinesAlreadyReadBeforeLettingGoOfThePort) {
    Listener l;
    const auto port = l.plug({FakeRead::data("LAUNCH_APP:a\nLAUNCH_APP:b\n")});
    l.step_to(State::connected);
    // One read brings both lines but a step handles one, so "b" waits in the listener when the
    // flag goes up. The next step handles it without touching the port, and the step after that
    // closes the port, so read_calls stays at 1.
    l.listener.step();
    EXPECT_EQ(l.launches, std::vector<std::string>{"a"});
    l.set_writing(true);
    l.listener.step();
    EXPECT_EQ(l.launches, (std::vector<std::string>{"a", "b"})) << "a line already taken from the port was lost";
    EXPECT_EQ(l.listener.state(), State::connected);
    l.listener.step();
    EXPECT_EQ(l.listener.state(), State::resting);
    EXPECT_TRUE(port->closed);
    EXPECT_EQ(port->read_calls, 1u);
}

TEST(DeviceListener, LaunchesThePathOfEveryLaunchLine) {
    struct Case {
        const char* what;
        std::deque<FakeRead> reads;
        std::vector<std::string> launches;
    };
    // The prefix must open the line exactly, in upper case. With the prefix inside the path,
    // removing the last occurrence leaves a trailing space, so trimming has to happen after the
    // removal too. An empty path is still launched, as an empty string. The literal with Unicode
    // white space is split so that the C of the drive letter is not read as another digit of the
    // hex escape before it.
    const Case cases[] = {
        {"a path", {FakeRead::data("LAUNCH_APP:C:\\Apps\\a.exe\n")}, {"C:\\Apps\\a.exe"}},
        {"the prefix in lower case", {FakeRead::data("launch_app:C:\\a.exe\n")}, {}},
        {"a space before the prefix", {FakeRead::data(" LAUNCH_APP:C:\\a.exe\n")}, {}},
        {"shorter than the prefix", {FakeRead::data("LAUNCH_APP\n")}, {}},
        {"surrounding spaces and CR LF",
         {FakeRead::data("LAUNCH_APP:  C:\\My Apps\\a b.exe \r\n")},
         {"C:\\My Apps\\a b.exe"}},
        {"Unicode white space",
         {FakeRead::data("LAUNCH_APP:\xC2\xA0"
                         "C:\\\xC3\xA9.exe\xE3\x80\x80\n")},
         {"C:\\\xC3\xA9.exe"}},
        {"the prefix inside the path",
         {FakeRead::data("LAUNCH_APP:C:\\LAUNCH_APP:x\\a.exe LAUNCH_APP:\n")},
         {"C:\\x\\a.exe"}},
        {"an empty path", {FakeRead::data("LAUNCH_APP:\n")}, {""}},
        {"two lines in one burst",
         {FakeRead::data("LAUNCH_APP:C:\\one.lnk\nLAUNCH_APP:C:\\two.url\n")},
         {"C:\\one.lnk", "C:\\two.url"}},
        {"other lines between", {FakeRead::data("debug: key 3\nLAUNCH_APP:C:\\b.exe\nready\n")}, {"C:\\b.exe"}},
        {"a line in two reads without pause",
         {FakeRead::data("LAUNCH_APP:C:\\a"), FakeRead::data(".exe\n")},
         {"C:\\a.exe"}},
        {"no line feed before the pad falls quiet", {FakeRead::data("LAUNCH_APP:C:\\a.exe")}, {}},
    };
    for (const auto& c : cases) {
        Listener l;
        l.plug(c.reads);
        l.step_to(State::connected);
        l.steps(6);
        EXPECT_EQ(l.listener.state(), State::connected) << c.what;
        EXPECT_EQ(l.launches, c.launches) << c.what;
    }
}

// What a watcher heard, in order, from its own thread.
class Heard {
public:
    void add(const ConnectionStatus& status) {
        std::lock_guard lock(mutex_);
        statuses_.push_back(status);
        arrived_.notify_all();
    }
    // Waits (a little) for `count` statuses and returns all heard so far.
    std::vector<ConnectionStatus> wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The predicate also covers statuses that came before the wait began. Running out of the
        // five seconds is not reported as such: the caller gets the shorter list that has arrived.
        // A count of 0 returns at once.
        arrived_.wait_for(lock, 5s, [&] { return statuses_.size() >= count; });
        return statuses_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<ConnectionStatus> statuses_;
};

TEST(WatchConnection, HearsTheStatusAtOnceThenEveryChangeOnceAndNothingElse) {
    Listener l;
    const auto heard = std::make_shared<Heard>();
    watch_connection(l.connection, [heard](const ConnectionStatus& status) { heard->add(status); });
    EXPECT_EQ(heard->wait_for(1).back(), ConnectionStatus{});

    // Each change is waited for before the next: a watcher that wakes late hears only
    // the latest of several changes, which is all the page needs.
    l.plug({FakeRead::error(EIO)});
    l.step_to(State::connected);
    EXPECT_EQ(heard->wait_for(2).back().port_name, "COM7");
    l.step_to(State::resting);  // unplugged
    EXPECT_EQ(heard->wait_for(3).back(), ConnectionStatus{});

    const auto refused = [] {
        platform::OpenFailure failure;
        failure.reason = "Permission denied";
        failure.code = std::make_error_code(std::errc::permission_denied);
        return failure;
    };
    l.ports.listing = {testing::usb_port("COM7")};
    l.ports.refuse("COM7", refused());
    l.steps(3);  // rest, check, search: the pad is back but will not open
    const auto problem = heard->wait_for(4).back();
    EXPECT_EQ(problem.port_name, std::nullopt);
    ASSERT_TRUE(problem.problem);
    EXPECT_EQ(problem.problem->kind, DeviceProblem::Kind::permission);
    l.ports.refuse("COM7", refused());
    l.steps(3);  // the same again: no change

    l.ports.listing = std::vector<platform::PortInfo>{};
    l.steps(3);  // gone
    EXPECT_EQ(heard->wait_for(5).back(), ConnectionStatus{});
    l.steps(3);  // still gone: no change
    // The watcher runs outside the fake clock, so a status too many needs a real pause to show up.
    // The five are the first one, the connection, the unplugging, the refusal and the empty
    // listing; the repeats add none.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(heard->wait_for(0).size(), 5u) << "nothing heard while nothing changed";
}

// In the third input the leading prefix goes, then the complete one in the middle; the pieces
// LAUNCH_AP and P:a around it join to LAUNCH_APP:a, which is not searched again. A line without
// the prefix gives nullopt, unlike a launch line with no path, which gives an empty string.
TEST(LaunchPath, RemovesEveryPrefixOccurrenceInOnePass) {
    EXPECT_EQ(launch_path("LAUNCH_APP:a"), "a");
    EXPECT_EQ(launch_path("LAUNCH_APP:LAUNCH_APP:a"), "a");
    EXPECT_EQ(launch_path("LAUNCH_APP:LAUNCH_APLAUNCH_APP:P:a"), "LAUNCH_APP:a")
        << "occurrences formed by a removal stay";
    EXPECT_EQ(launch_path("LAUNCH_AP:a"), std::nullopt);
}

}  // namespace
}  // namespace zezo
