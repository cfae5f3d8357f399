/*
 * Tests the activity record, the sentences made from it and what the device listener reports to
 * it. The first group calls Activity directly with a clock and a stored layout that the test
 * controls, and checks how events are merged, numbered, handed over and announced. The text tests
 * compare whole sentences, first in English and then through a small Polish catalog. The last
 * group drives a DeviceListener step by step over scripted ports and reads the events it leaves
 * behind.
 */
#include "activity.h"

#include <gtest/gtest.h>

#include <stop_token>
#include <thread>

#include "activity_text.h"
#include "device_listener.h"
#include "fake_clock.h"
#include "fake_serial.h"
#include "i18n/translation.h"
#include "mo_file.h"

namespace zezo {
namespace {

using namespace std::chrono_literals;
using testing::FakeRead;

// Time stands still unless a test moves it.
struct Clocked {
    // A fixed instant, so results do not depend on when the tests run.
    std::chrono::system_clock::time_point now{std::chrono::hours(24 * 365 * 57)};
    std::optional<std::string> layout;  // what the newest backup would hold
    int layout_reads = 0;
    // Both functions capture this, so a Clocked must stay where it was built: in a copy they would
    // still read the first object's time and layout. The members they use are declared above, so
    // they exist before the activity does.
    Activity activity{[this] { return now; },
                      [this] {
                          ++layout_reads;
                          return layout;
                      }};
};

// A stored layout with Notes on layer 0, key 4 and the same path again on layer 2, key 0.
std::string stored_layout_with_notes() {
    // Each key is first filled as empty, then three are overwritten. The path shared by two keys
    // shows which one a launch names, and the Print text that looks like a path shows that the
    // type is compared as well as the value.
    nlohmann::json layers = nlohmann::json::object();
    for (int layer = 0; layer < layer_count; ++layer)
        for (int key = 0; key < key_count; ++key)
            layers[std::to_string(layer)][std::to_string(key)] = {{"type", "empty"}, {"value", ""}, {"appName", ""}};
    layers["0"]["4"] = {{"type", "app"}, {"value", "/usr/bin/notes"}, {"appName", "Notes"}};
    layers["2"]["0"] = {{"type", "app"}, {"value", "/usr/bin/notes"}, {"appName", "Notes again"}};
    layers["1"]["1"] = {{"type", "print"}, {"value", "/usr/bin/other"}, {"appName", ""}};
    return layers.dump();
}

// Covers both ways in which the record stays small: ignored lines within a minute share an event,
// and beyond the capacity the oldest events are dropped.
TEST(Activity, KeepsTheNewest500EventsAndAFloodOfIgnoredLinesStaysOneEventAMinute) {
    Clocked c;
    for (int line = 0; line < 10'000; ++line) {
        c.activity.ignored_line("noise " + std::to_string(line) + "\n");
        c.now += 100ms;
    }
    // 1000 s of lines: one event for each of about 17 minutes, each counting its minute.
    auto events = c.activity.events();
    // At 100 ms a line, 600 lines make a minute, so 10,000 lines fill 16 events and leave 400
    // lines in a 17th.
    ASSERT_EQ(events.size(), 17u);
    EXPECT_EQ(events.front()["count"], 600);
    EXPECT_EQ(events.front()["first"], "noise 0") << "the first line's text, without its line end";
    EXPECT_EQ(events[1]["first"], "noise 600");

    // 17 events and 600 launches make 617, so the oldest 117 go: the 17 of noise and launches 0 to
    // 99. That leaves /bin/100 in front.
    for (int launch = 0; launch < 600; ++launch) c.activity.launched("/bin/" + std::to_string(launch), {});
    events = c.activity.events();
    ASSERT_EQ(events.size(), Activity::capacity);
    EXPECT_EQ(events.front()["path"], "/bin/100") << "the oldest went first";
    EXPECT_EQ(events.back()["path"], "/bin/599");
}

TEST(Activity, AnIgnoredLineIsCutAt200CharactersAndItsCountChangesTheSameEvent) {
    Clocked c;
    // The é takes two bytes, so the kept text has 200 characters but 201 bytes; a cut by bytes
    // would split it and leave invalid UTF-8.
    const std::string long_line = std::string(199, 'a') + "\xC3\xA9" + "bbb\r\n";  // é is the 200th character
    c.activity.ignored_line(long_line);
    const auto first = c.activity.events();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]["first"], std::string(199, 'a') + "\xC3\xA9");

    // Still inside the minute of the first line, so the event keeps its id. Its revision must rise
    // all the same, or changes_since would not return it.
    c.now += 59s;
    c.activity.ignored_line("second\n");
    const auto changed = c.activity.changes_since(first[0]["revision"]);
    ASSERT_EQ(changed.size(), 1u) << "the same event, changed";
    EXPECT_EQ(changed[0]["id"], first[0]["id"]);
    EXPECT_EQ(changed[0]["count"], 2);

    // The minute runs from the event's first line, not from its latest: this line is 1 s after the
    // second but 60 s after the first.
    c.now += 1s;  // a minute after the first: a new event
    c.activity.ignored_line("third\n");
    EXPECT_EQ(c.activity.events().size(), 2u);
}

// Six calls leave four events, since a call that repeats the present state adds nothing. The last
// connection counts again because an unplug and a failed opening came between.
TEST(Activity, ConnectionEventsSayEachChangeOnce) {
    Clocked c;
    const platform::PortInfo pad{"/dev/ttyACM0", platform::PortKind::usb, 0x239A, 0x8029};
    const DeviceProblem busy{"/dev/ttyACM0", DeviceProblem::Kind::busy, "/dev/ttyACM0 is in use by minicom", {}};
    c.activity.pad_connected(pad);
    c.activity.pad_connected(pad);  // back after an upload
    c.activity.pad_unplugged("/dev/ttyACM0");
    c.activity.pad_would_not_open(busy);
    c.activity.pad_would_not_open(busy);  // the next try, 2.5 s later
    c.activity.pad_connected(pad);
    const auto events = c.activity.events();
    ASSERT_EQ(events.size(), 4u);
    // The USB numbers are kept as lower-case hexadecimal text: 0x239A becomes "239a".
    EXPECT_EQ(events[0]["vendor"], "239a");
    EXPECT_EQ(events[0]["product"], "8029");
    EXPECT_EQ(events[1]["reason"], nullptr);
    EXPECT_EQ(events[2]["outcome"], "failed");
    EXPECT_EQ(events[2]["reason"], busy.detail);
    EXPECT_EQ(events[3]["kind"], "connected");
}

TEST(Activity, ALaunchNamesTheFirstKeyOfTheConfirmedLayoutWithItsPathOrNone) {
    Clocked c;
    // The layout is still nullopt here, so the launch is recorded all the same, with a null key.
    c.activity.launched("/usr/bin/notes", {LaunchOutcome::Result::started, 4242, {}});
    EXPECT_EQ(c.activity.events().back()["key"], nullptr) << "no backup yet";

    Clocked with_backup;
    with_backup.layout = stored_layout_with_notes();
    struct Case {
        const char* path;
        nlohmann::json key;
    };
    // The path is on two keys, and the one on the lower layer is named: layer 0, key 4, not "Notes
    // again" on layer 2. The path with a capital N must not match, since paths are compared with
    // their case.
    const Case cases[] = {
        {"/usr/bin/notes", {{"layer", 0}, {"key", 4}, {"name", "Notes"}}},
        {"/usr/bin/other", nullptr},  // a Print text, not an App value
        {"/usr/bin/Notes", nullptr},
        {"", nullptr},
    };
    for (const auto& c2 : cases) {
        with_backup.activity.launched(c2.path, {});
        // Converted to plain json, whose objects are sorted by member name, so that the order of
        // members in the event does not matter.
        EXPECT_EQ(nlohmann::json(with_backup.activity.events().back()["key"]), c2.key) << c2.path;
    }
    // Four launches, one read: the layout is kept after the first launch asks for it.
    EXPECT_EQ(with_backup.layout_reads, 1) << "the backup is read once";

    // Valid JSON, but an array where a layout is an object by layer number. If it were taken, the
    // key would be gone or named "N" instead of "Notes".
    with_backup.activity.layout_confirmed(R"([[{"type":"app","value":"/usr/bin/notes","appName":"N"}]])");
    with_backup.activity.launched("/usr/bin/notes", {});
    EXPECT_EQ(with_backup.activity.events().back()["key"]["name"], "Notes")
        << "a layout that is no layout changes nothing";
}

// Goes through the seven results of a launch and checks the name, the mark and the process id
// stored for each. Only an empty path is marked ignored; the other refusals are marked failed.
TEST(Activity, LaunchOutcomesAreMarkedStartedFailedOrIgnored) {
    Clocked c;
    using Result = LaunchOutcome::Result;
    struct Case {
        LaunchOutcome outcome;
        const char* result;
        const char* mark;
    };
    const Case cases[] = {
        {{Result::started, 17, {}}, "started", "ok"},
        {{Result::not_found, 0, "No such file or directory"}, "notFound", "failed"},
        {{Result::not_allowed, 0, "Permission denied"}, "notAllowed", "failed"},
        {{Result::not_a_program, 0, "Exec format error"}, "notAProgram", "failed"},
        {{Result::opener_failed, 0, "No such file or directory"}, "openerFailed", "failed"},
        {{Result::could_not_start, 0, "Cannot allocate memory"}, "couldNotStart", "failed"},
        {{Result::nothing_to_start, 0, {}}, "nothingToStart", "ignored"},
    };
    for (const auto& one : cases) {
        c.activity.launched("/x", one.outcome);
        const auto event = c.activity.events().back();
        EXPECT_EQ(event["result"], one.result);
        EXPECT_EQ(event["outcome"], one.mark) << one.result;
        // The 0 that goes with a refused launch is stored as null, so it cannot be read as a
        // process id.
        EXPECT_EQ(event["pid"], one.outcome.result == Result::started ? nlohmann::ordered_json(17) : nullptr);
    }
}

// The text from handover_text must carry enough for the next activity to continue: the events, the
// numbering, and which pad is connected.
TEST(Activity, TheNextProgramGoesOnFromTheHandedOverEvents) {
    Clocked before;
    before.activity.pad_connected({"COM7", platform::PortKind::usb, 0x2E8A, 0x000A});
    before.activity.launched("/a", {});
    before.activity.uploaded(UploadSource::command_line, {{}, {}, 1234ms}, "{}", "");
    const auto carried = before.activity.handover_text();

    Clocked after;
    after.activity.restore(carried);
    EXPECT_EQ(after.activity.events(), before.activity.events());
    // Adds no event, because restore also brought back that this pad is connected.
    after.activity.pad_connected({"COM7", platform::PortKind::usb, 0x2E8A, 0x000A});
    EXPECT_EQ(after.activity.events().size(), 3u) << "the same pad, found again by the next program";
    after.activity.launched("/b", {});
    const auto events = after.activity.events();
    // Three events were carried over with ids 1 to 3, so the new launch gets 4. Starting again
    // from 1 would give two events the same id.
    EXPECT_EQ(events.back()["id"], 4);
    EXPECT_GT(events.back()["revision"], events[2]["revision"]);

    // In turn: no text, a list at the top, events that are no list, a list of unusable entries,
    // and JSON cut short. restore must neither throw nor keep a part of any of them.
    for (const char* broken : {"", "[]", "{\"events\": 3}", "{\"events\": [1, {\"id\": -1}]}", "{"}) {
        Clocked fresh;
        fresh.activity.restore(broken);
        EXPECT_TRUE(fresh.activity.events().empty()) << broken;
    }
}

TEST(Activity, AWaitEndsWithTheNextChangeOrWhenStopped) {
    Clocked c;
    std::stop_source stop;
    std::vector<ActivityEvent> seen;
    // It makes no difference whether the launch comes before or after the wait begins: the wait
    // asks for changes since revision 0, so an event already stored ends it at once. With no time
    // limit, only a change or a stop can end it.
    std::thread waiter(
        [&] { seen = c.activity.wait_for_changes(0, stop.get_token(), std::chrono::steady_clock::time_point::max()); });
    c.activity.launched("/a", {});
    // Joining first makes it sound to read seen here, as the other thread writes it without a
    // lock.
    waiter.join();
    ASSERT_EQ(seen.size(), 1u);

    std::thread stopped([&] {
        // Asks from the revision already seen, so the old event does not count as news and the
        // stop is what ends the wait.
        seen = c.activity.wait_for_changes(seen[0]["revision"], stop.get_token(),
                                           std::chrono::steady_clock::time_point::max());
    });
    stop.request_stop();
    stopped.join();
    EXPECT_TRUE(seen.empty());
}

TEST(Activity, ListenersHearEachEventAfterItIsStored) {
    Clocked c;
    std::vector<ActivityEvent> heard;
    c.activity.on_change([&](const ActivityEvent& event) {
        heard.push_back(event);
        // The callback calls back into the activity, which would block on an ordinary mutex if the
        // event were announced while it is still locked.
        EXPECT_EQ(c.activity.events().back()["id"], event["id"]) << "the lock is let go";
    });
    c.activity.launched("/a", {});
    c.activity.ignored_line("x\n");
    c.activity.ignored_line("y\n");
    // Three announcements for two events: the second ignored line changes the stored event and is
    // told again with its new count.
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[2]["count"], 2);
}

// Makes one event for each sentence, in the order of the expected list, so the two are compared by
// index.
TEST(ActivityText, EachEventInWords) {
    Clocked c;
    c.layout = stored_layout_with_notes();
    c.activity.pad_connected({"/dev/ttyACM0", platform::PortKind::usb, 0x239A, 0x8029});
    c.activity.pad_unplugged("/dev/ttyACM0");
    c.activity.pad_would_not_open({"/dev/ttyACM0", DeviceProblem::Kind::busy, "in use by cat (process 9)", {}});
    c.activity.launched("/usr/bin/notes", {LaunchOutcome::Result::started, 4242, {}});
    c.activity.launched("/gone", {LaunchOutcome::Result::not_found, 0, "No such file or directory"});
    // Three lines of text are told as 5, and the single line of the next upload as 3: the sentence
    // counts two more than the text holds. Times are shown to a tenth of a second, so 1234 ms
    // reads 1.2 s and 5 ms reads 0.0 s.
    c.activity.uploaded(UploadSource::window, {{}, {}, 1234ms}, "{\n  \"0\": {}\n}", "");
    c.activity.uploaded(UploadSource::command_line, {Failure{std::string("Macropad not connected.")}, {}, 5ms}, "{}",
                        "");
    c.activity.ignored_line("hello\n");
    c.activity.invalid_text("/dev/ttyACM0");
    const std::vector<std::string> expected{
        "The pad connected on /dev/ttyACM0 (USB 239a:8029).",
        "The pad on /dev/ttyACM0 was unplugged.",
        "The pad on /dev/ttyACM0 could not be opened: in use by cat (process 9)",
        "Key 4, layer 0 (Notes): /usr/bin/notes started (process 4242).",
        "/gone not found (No such file or directory); not bound to any key on this computer.",
        "Upload from the window confirmed (5 lines in 1.2 s).",
        "Upload from the command line failed (3 lines in 0.0 s): Macropad not connected.",
        "1 line from the pad ignored (not LAUNCH_APP:), the first: \"hello\"",
        "A line from the pad on /dev/ttyACM0 was not valid UTF-8; the port was opened again.",
    };
    const auto events = c.activity.events();
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(event_words(events[i]), expected[i]);
    // Marks are padded to the longest, "ignored" with 7 letters, and two spaces follow: "failed"
    // has 6 and so gets three.
    EXPECT_NE(event_line(events[4]).find("  failed   /gone"), std::string::npos) << event_line(events[4]);
}

TEST(ActivityText, EachEventInTheUsersLanguage) {
    // The catalog is not handed to the functions that make the words; it stays in force until
    // replaced, which is why the test ends by removing it. The entry with an empty key is the
    // header with the plural rule.
    i18n::use_catalog(i18n::Catalog::parse(testing::mo_file({
        {"", "Plural-Forms: nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);\n"},
        {"Key {key}, layer {layer} ({name})", "Klawisz {key}, warstwa {layer} ({name})"},
        {"not bound to any key on this computer", "nieprzypisane do klawisza"},
        {"{key}: {path} {result}.", "{key}: {path} — {result}."},
        {"{path} {result}; {key}.", "{path} — {result}; {key}."},
        {"started (process {pid})", "uruchomiono (proces {pid})"},
        {"not found", "nie znaleziono"},
        {testing::forms({"{count} line from the pad ignored (not LAUNCH_APP:), the first: \"{first}\"",
                         "{count} lines from the pad ignored (not LAUNCH_APP:), the first: \"{first}\""}),
         testing::forms({"{count} wiersz pominięty: „{first}”", "{count} wiersze pominięte: „{first}”",
                         "{count} wierszy pominiętych: „{first}”"})},
        {"ok", "ok"},
        {"failed", "niepowodzenie"},
        {"ignored", "zignorowano"},
        {"A key of the pad started nothing.", "Klawisz padu niczego nie uruchomił."},
    })));
    Clocked c;
    c.layout = stored_layout_with_notes();
    c.activity.launched("/usr/bin/notes", {LaunchOutcome::Result::started, 4242, {}});
    c.activity.launched("/gone", {LaunchOutcome::Result::not_found, 0, "No such file or directory"});
    // The rule sends 5 to form 2, as it is not 1 and its last digit is not 2 to 4. That picks
    // "wierszy", which an English choice between one and many could not reach.
    for (int line = 0; line < 5; ++line) c.activity.ignored_line("hello\n");
    const auto events = c.activity.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(event_words(events[0]), "Klawisz 4, warstwa 0 (Notes): /usr/bin/notes — uruchomiono (proces 4242).");
    EXPECT_EQ(event_words(events[1]), "/gone — nie znaleziono (No such file or directory); nieprzypisane do klawisza.")
        << "the system's detail stays as it said it";
    EXPECT_EQ(event_words(events[2]), "5 wierszy pominiętych: „hello”");
    // Every mark as wide as the widest, so that the words line up.
    EXPECT_NE(event_line(events[0]).find("  ok             Klawisz"), std::string::npos) << event_line(events[0]);
    EXPECT_NE(event_line(events[1]).find("  niepowodzenie  /gone"), std::string::npos) << event_line(events[1]);
    EXPECT_NE(event_line(events[2]).find("  zignorowano    5"), std::string::npos) << event_line(events[2]);
    EXPECT_EQ(launch_failed_summary(), "Klawisz padu niczego nie uruchomił.");
    i18n::use_catalog(std::nullopt);
}

// What the listener tells the activity, beside what it does, which stays the same.
struct ObservedListener {
    std::shared_ptr<ConnectionState> connection = std::make_shared<ConnectionState>();
    std::shared_ptr<WritingLock> writing_lock = std::make_shared<WritingLock>();
    testing::FakeSerialPorts ports;
    testing::FakeClock clock;
    // Built without a clock or a layout of the test's own, so the time of these events cannot be
    // moved as in Clocked.
    std::shared_ptr<Activity> activity = std::make_shared<Activity>();
    std::vector<std::string> launches;
    // Declared last because it is built from the members above, and its callback writes into
    // launches.
    DeviceListener listener{
        connection, writing_lock, ports, clock, [this](const std::string& path) { launches.push_back(path); },
        activity};

    std::vector<std::string> kinds() {
        std::vector<std::string> kinds;
        for (const auto& event : activity->events()) kinds.push_back(event["kind"]);
        return kinds;
    }
};

TEST(ActivityOfTheListener, SeesConnectionsIgnoredAndInvalidLinesAndUnplugs) {
    ObservedListener l;
    l.ports.listing = {testing::usb_port("COM7")};
    // The first read brings three lines at once, a launch between two ignored ones. In the second,
    // C3 announces a two-byte character but "(" cannot continue it, so the line is not valid
    // UTF-8.
    l.ports.accept("COM7", {FakeRead::data("hello\nLAUNCH_APP:/a\nbye\n"), FakeRead::data("LAUNCH_APP:\xC3(\n")});
    for (int i = 0; i < 8; ++i) l.listener.step();
    EXPECT_EQ(l.launches, std::vector<std::string>{"/a"});
    // No event for the launch: the listener passes it to the callback, which here only notes the
    // path.
    EXPECT_EQ(l.kinds(), (std::vector<std::string>{"connected", "ignoredLines", "invalidText"}));
    // "hello" and "bye" share one event although a launch came between them.
    EXPECT_EQ(l.activity->events()[1]["count"], 2);

    // Scripts one more opening of the port, whose first read fails with EIO; the listener takes
    // that as an unplug.
    l.ports.accept("COM7", {FakeRead::error(EIO)});
    while (l.kinds().size() < 4) l.listener.step();
    EXPECT_EQ(l.kinds(), (std::vector<std::string>{"connected", "ignoredLines", "invalidText", "disconnected"}))
        << "the same pad after the invalid line is not news; its unplug is";
    EXPECT_EQ(l.activity->events().back()["reason"], nullptr);
}

TEST(ActivityOfTheListener, AFloodOfIgnoredLinesIsOneEventAndTheNextLaunchStillRuns) {
    ObservedListener l;
    l.ports.listing = {testing::usb_port("COM7")};
    std::string flood;
    for (int line = 0; line < 10'000; ++line) flood += "noise " + std::to_string(line) + "\n";
    // The launch follows 10,000 lines in the same read, so it is reached only if the listener
    // works through them all without dropping the rest.
    l.ports.accept("COM7", {FakeRead::data(flood + "LAUNCH_APP:/after\n")});
    while (l.launches.empty()) l.listener.step();
    EXPECT_EQ(l.launches, std::vector<std::string>{"/after"});
    const auto events = l.activity->events();
    ASSERT_EQ(events.size(), 2u) << "connected, and one count of the lines within their minute";
    EXPECT_EQ(events[1]["count"], 10'000);
}

TEST(ActivityOfTheListener, APortThatWillNotOpenIsToldOnceWithTheNoticesWords) {
    ObservedListener l;
    l.ports.listing = {testing::usb_port("COM7")};
    // One refusal for each try the steps below make, so each try meets the same words and only the
    // first is news.
    for (int i = 0; i < 3; ++i) l.ports.refuse("COM7", "Access is denied.");
    for (int i = 0; i < 9; ++i) l.listener.step();  // three tries
    const auto events = l.activity->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["outcome"], "failed");
    // The problem belongs to the state shared with the listener, so it is read under that state's
    // mutex.
    std::lock_guard lock(l.connection->mutex);
    ASSERT_TRUE(l.connection->problem);
    // The record and the notice must give the same reason, so the text is compared with the stored
    // problem rather than with a copy written here.
    EXPECT_EQ(events[0]["reason"], l.connection->problem->detail);
}

}  // namespace
}  // namespace zezo
