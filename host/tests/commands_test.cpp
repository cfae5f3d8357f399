/*
 * Drives the command dispatcher inside the test process, with fakes for the serial ports, the
 * clock and the login item, and checks the answer that comes back. A Fixture owns the state the
 * commands share, hands out the CommandContext and Responder for a call, and records answers in
 * completions and deferred work in queued_tasks. Uploads and their kin only queue a task, so a
 * test has to run that task itself before it looks for the answer. Most tests build a new Fixture
 * for each case, because both lists only grow. The last tests take Responder and StateRegistry on
 * their own.
 */
#include "commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "fake_clock.h"
#include "fake_login_item.h"
#include "fake_serial.h"
#include "faulty_files.h"
#include "scoped_environment.h"
#include "settings_store.h"
#include "system_texts.h"

namespace zezo {
namespace {

// One answer as the page would get it. The payload is JSON text when resolved, so a text arrives
// with its quotes ("\"Success\""), but the bare reason when rejected ("Macropad not connected.").
struct Completion {
    bool resolved;
    std::string payload;
};

// The callbacks made here capture this, and contexts point at the fixture's ports and clock, so a
// fixture must stay where it is and outlive every context, responder and queued task taken from
// it.
struct Fixture {
    StateRegistry registry;
    std::shared_ptr<ConnectionState> connection = std::make_shared<ConnectionState>();
    std::shared_ptr<WritingLock> writing = std::make_shared<WritingLock>();
    // Nothing runs these by itself; a test calls each one at the moment it wants the deferred work
    // done, on its own thread.
    std::vector<std::function<void()>> queued_tasks;
    std::vector<Completion> completions;
    testing::FakeSerialPorts ports;
    testing::FakeClock clock;
    testing::TempFolder config;
    testing::FakeLoginItem login_item;
    std::shared_ptr<SettingsStore> settings;
    int quit_requests = 0;

    // With the settings file as given, or none.
    explicit Fixture(const std::optional<std::string>& settings_file = std::nullopt) {
        // The temporary stream is closed at the end of this statement, so the whole text is on
        // disk before the store is built on the same path.
        if (settings_file) std::ofstream(config.path() / "settings.json") << *settings_file;
        settings = std::make_shared<SettingsStore>(config.path() / "settings.json",
                                                   std::filesystem::path("/opt/zezo/brenvik-zezo"), login_item);
        // The registry finds values by type and hands back these same objects, so a test can
        // change connection or writing directly and the next command sees it.
        registry.manage(connection);
        registry.manage(writing);
        registry.manage(settings);
    }

    // Each call builds a new context with only these five members given. Tests that need more,
    // such as files, dialogs or upload hooks, keep the result in a variable, set the members there
    // and call dispatch_command themselves instead of dispatch.
    CommandContext context() {
        return CommandContext{registry, [this](std::function<void()> task) { queued_tasks.push_back(std::move(task)); },
                              &ports, &clock, [this] { ++quit_requests; }};
    }

    // Answers are appended in the order they are given, not in the order of the calls: a command
    // that defers its work answers only when its task runs, perhaps after a later call has been
    // answered.
    std::shared_ptr<Responder> responder() {
        return std::make_shared<Responder>([this](bool resolved, std::string payload) {
            completions.push_back({resolved, std::move(payload)});
        });
    }

    // Takes the lock's own mutex for the read, so the count is not read while another thread holds
    // that mutex to change it.
    std::uint64_t writing_lock_uploads() {
        std::lock_guard lock(writing->mutex);
        return writing->uploads_queued;
    }

    // Returns whether the name was known, not whether the command succeeded; success is in
    // completions. The context is a temporary that is gone when this returns, so a task queued
    // through here runs after its context has been destroyed.
    bool dispatch(std::string_view name, const nlohmann::json& args = nlohmann::json::object()) {
        return dispatch_command(name, args, responder(), context());
    }
};

// Names are compared whole: another case, a space at either end or a mere prefix such as
// "get_connection" is an unknown command.
TEST(DispatchCommand, MatchesNamesExactly) {
    struct Case {
        const char* name;
        bool handled;
    };
    const Case cases[] = {
        {"get_connection_status", true},   {"Get_Connection_Status", false},
        {"GET_CONNECTION_STATUS", false},  {" get_connection_status", false},
        {"get_connection_status ", false}, {"get_connection", false},
        {"get_device_problem", true},      {"", false},
        {"no_such_command", false},
    };
    for (const auto& c : cases) {
        Fixture fixture;
        EXPECT_EQ(fixture.dispatch(c.name), c.handled) << '"' << c.name << '"';
        // Both known names here answer during the call itself, so one completion is expected
        // without running a task. For an unknown name the false return is the only sign, and the
        // responder stays open for the caller to use.
        EXPECT_EQ(fixture.completions.size(), c.handled ? 1u : 0u)
            << "an unhandled call must leave the responder alone";
    }
}

TEST(DispatchCommand, ConnectionStatusIsNullUntilAPortIsHeld) {
    Fixture fixture;
    ASSERT_TRUE(fixture.dispatch("get_connection_status"));
    ASSERT_EQ(fixture.completions.size(), 1u);
    EXPECT_TRUE(fixture.completions[0].resolved);
    EXPECT_EQ(fixture.completions[0].payload, "null");

    // Set behind the command's back, as the listener would on connecting. The second answer shows
    // that the state is read anew at each call, and that an argument the command does not know is
    // ignored.
    fixture.connection->port_name = "COM7";
    ASSERT_TRUE(fixture.dispatch("get_connection_status", {{"unused", 1}}));
    EXPECT_EQ(fixture.completions[1].payload, "\"COM7\"");
}

// Compares text rather than parsed JSON, so key order and spacing count as well: port comes first,
// then problem, and both are present even when null.
TEST(ConnectionStatusJson, AnswersBothConnectionCommandsInOneObject) {
    EXPECT_EQ(connection_status_json({}).dump(), R"({"port":null,"problem":null})");
    EXPECT_EQ(connection_status_json({"COM7", std::nullopt}).dump(), R"({"port":"COM7","problem":null})");
    Fixture fixture;
    fixture.connection->problem =
        DeviceProblem{"/dev/ttyACM0", DeviceProblem::Kind::busy, "in use", platform::PortHolder{42, "minicom"}};
    // The answer of get_device_problem is spliced unchanged into the expected object, so the test
    // fails if the two ways of encoding a problem ever drift apart.
    ASSERT_TRUE(fixture.dispatch("get_device_problem"));
    EXPECT_EQ(connection_status_json({std::nullopt, fixture.connection->problem}).dump(),
              R"({"port":null,"problem":)" + fixture.completions.at(0).payload + "}")
        << "the problem as get_device_problem answers it";
}

TEST(DispatchCommand, LaunchAppNeedsATextAppPath) {
    // A number, a null, a key in the wrong case and arguments that are not an object at all are
    // treated alike: the call is handled, so dispatch returns true, but it is rejected with a text
    // that names both the key and the command.
    const nlohmann::json bad_arguments[] = {
        nlohmann::json::object(),   {{"appPath", 42}},       {{"appPath", nullptr}},
        {{"apppath", "/bin/true"}}, nlohmann::json::array(),
    };
    for (const auto& args : bad_arguments) {
        Fixture fixture;
        ASSERT_TRUE(fixture.dispatch("launch_app", args));
        ASSERT_EQ(fixture.completions.size(), 1u);
        EXPECT_FALSE(fixture.completions[0].resolved) << args;
        EXPECT_NE(fixture.completions[0].payload.find("appPath"), std::string::npos) << fixture.completions[0].payload;
        EXPECT_NE(fixture.completions[0].payload.find("launch_app"), std::string::npos)
            << fixture.completions[0].payload;
    }

    // A path that leads nowhere still resolves with null. The answer says only that the argument
    // was usable; a start that fails is not reported through it.
    Fixture fixture;
    testing::TempFolder nowhere;
    ASSERT_TRUE(fixture.dispatch("launch_app", {{"appPath", (nowhere.path() / "missing.exe").string()}}));
    EXPECT_TRUE(fixture.completions[0].resolved);
    EXPECT_EQ(fixture.completions[0].payload, "null");
}

TEST(DispatchCommand, ShortcutCommandsAnswerWithTheFolderAndItsListing) {
    testing::TempFolder roaming;
    // The commands find the folder through APPDATA, on every platform the test runs on, so the
    // variable must point at the temporary folder before the first dispatch.
    testing::ScopedVariable appdata("APPDATA", roaming.path().string());
    const auto folder = roaming.path() / "tolvane" / "shortcuts";
    std::filesystem::create_directories(folder);
#ifdef _WIN32
    const std::string odd_name = "b 'q'";  // Windows file names hold no quotes
#else
    const std::string odd_name = "b \"q\"";
#endif
    // Created in the reverse of the expected order: the listing has "A" first although this file
    // was made before it. It also shows names without their extension but paths with it.
    std::ofstream(folder / (odd_name + ".lnk")) << "x";
    std::ofstream(folder / "A.url") << "x";

    Fixture fixture;
    ASSERT_TRUE(fixture.dispatch("get_shortcuts_folder"));
    ASSERT_TRUE(fixture.dispatch("scan_shortcuts_folder", {{"ignored", true}}));
    ASSERT_EQ(fixture.completions.size(), 2u);
    EXPECT_EQ(fixture.completions[0].payload, nlohmann::json(folder.string()).dump());
    // Escaped as JSON text: quotes, and on Windows the path's backslashes.
    const auto text = [](const std::string& value) { return nlohmann::json(value).dump(); };
    // Joining an empty name adds the trailing separator, so a plain + with a file name gives the
    // full path in the platform's own form.
    const auto base = (folder / "").string();
    EXPECT_EQ(fixture.completions[1].payload, R"([{"name":"A","path":)" + text(base + "A.url") + R"(},{"name":)" +
                                                  text(odd_name) + R"(,"path":)" + text(base + odd_name + ".lnk") +
                                                  "}]");
#ifndef _WIN32
    // Checks the helper used above: the quotes in the odd name must really come out as \" in the
    // expected text, or the comparison would prove nothing about escaping.
    EXPECT_EQ(text(odd_name), R"("b \"q\"")");
#endif
}

// Follows one upload through its stages: dispatch only queues, the task writes and waits for the
// pad, the shell's hooks hear of it, and the answer comes last.
TEST(DispatchCommand, SaveLayoutRunsAsATaskAndAnswersWithTheUploadsResult) {
    struct Case {
        const char* what;
        bool pad_confirms;
        Completion completion;
    };
    const Case cases[] = {
        {"the pad confirms", true, {true, "\"Success\""}},
        {"no pad", false, {false, "Macropad not connected."}},
    };
    for (const auto& c : cases) {
        Fixture fixture;
        std::shared_ptr<testing::FakePortLog> port;
        if (c.pad_confirms) {
            // The upload learns which port to open from the shared connection state. Without a
            // name there it fails with "Macropad not connected." and no port need be scripted.
            fixture.connection->port_name = "COM7";
            port = fixture.ports.accept("COM7", {testing::FakeRead::data("LAYOUT_OK\n")});
        }
        // What the shell hears of the upload, in order, beside the answer.
        std::vector<std::string> heard;
        auto context = fixture.context();
        // These hooks capture the loop's locals by reference, which holds because the task is run
        // before the iteration ends.
        context.upload_progress = [&](const UploadProgress& progress) {
            heard.push_back(std::to_string(progress.lines_written) + "/" + std::to_string(progress.total_lines));
        };
        context.upload_ended = [&] {
            // Records how many answers had been given at that moment. "ended, 0 answers" therefore
            // proves that the shell hears of the end before the page gets its answer.
            heard.push_back("ended, " + std::to_string(fixture.completions.size()) + " answers");
        };
        ASSERT_TRUE(dispatch_command("save_layout_to_serial", {{"jsonData", "{\n}"}, {"extra", 1}}, fixture.responder(),
                                     context))
            << c.what;
        EXPECT_TRUE(fixture.completions.empty()) << c.what << ": the dispatcher must not run the upload itself";
        ASSERT_EQ(fixture.queued_tasks.size(), 1u) << c.what;
        fixture.queued_tasks[0]();
        // The payload "{\n}" has two lines, and the start and end markers add two more, hence a
        // total of 4. Without a pad nothing is written, so there is no progress, yet the end is
        // still announced.
        const std::vector<std::string> expected =
            c.pad_confirms ? std::vector<std::string>{"1/4", "2/4", "3/4", "4/4", "ended, 0 answers"}
                           : std::vector<std::string>{"ended, 0 answers"};
        EXPECT_EQ(heard, expected) << c.what;
        ASSERT_EQ(fixture.completions.size(), 1u) << c.what;
        EXPECT_EQ(fixture.completions[0].resolved, c.completion.resolved) << c.what;
        EXPECT_EQ(fixture.completions[0].payload, c.completion.payload) << c.what;
        // The flag has to be down after a failure as well as after a success.
        EXPECT_FALSE(fixture.writing->writing) << c.what;
        if (port) {
            // Index 0 is the start marker, so index 1 is the payload's first line, written on its
            // own with its line feed.
            EXPECT_EQ(port->writes.at(1), "{\n") << c.what;
        }
    }
}

// The argument is checked inside the task, so even a bad call is queued and answers only when the
// task runs. It must fail before the upload count, the ports or the clock are used.
TEST(DispatchCommand, SaveLayoutWithoutATextPayloadTouchesNothing) {
    const nlohmann::json cases[] = {
        nlohmann::json::object(), {{"jsondata", "{}"}}, {{"jsonData", 5}}, {{"jsonData", nullptr}}, nlohmann::json(),
    };
    for (const auto& args : cases) {
        Fixture fixture;
        // With a port name present the failure can come only from the argument, not from a missing
        // pad.
        fixture.connection->port_name = "COM7";
        ASSERT_TRUE(fixture.dispatch("save_layout_to_serial", args));
        ASSERT_EQ(fixture.queued_tasks.size(), 1u);
        fixture.queued_tasks[0]();
        ASSERT_EQ(fixture.completions.size(), 1u) << args;
        EXPECT_FALSE(fixture.completions[0].resolved) << args;
        EXPECT_NE(fixture.completions[0].payload.find("jsonData"), std::string::npos) << args;
        EXPECT_NE(fixture.completions[0].payload.find("save_layout_to_serial"), std::string::npos) << args;
        EXPECT_EQ(fixture.writing_lock_uploads(), 0u) << args << ": the flag must not be touched";
        EXPECT_TRUE(fixture.ports.opened_names.empty()) << args;
        EXPECT_TRUE(fixture.clock.sleeps().empty()) << args;
    }
}

// A change is merged into the settings: names left out keep their value, and the answer is the
// full set after the change. The second set_settings sends only runInBackground, and startAtLogin
// stays true from the first.
TEST(DispatchCommand, SettingsAreReadAndChangedThroughTheStore) {
    Fixture fixture;
    ASSERT_TRUE(fixture.dispatch("get_settings"));
    ASSERT_TRUE(fixture.dispatch("set_settings", {{"settings", {{"startAtLogin", true}}}}));
    ASSERT_TRUE(fixture.dispatch("set_settings", {{"settings", {{"runInBackground", true}}}, {"extra", 1}}));
    ASSERT_TRUE(fixture.dispatch("get_settings", {{"ignored", true}}));
    ASSERT_EQ(fixture.completions.size(), 4u);
    for (const auto& completion : fixture.completions) EXPECT_TRUE(completion.resolved) << completion.payload;
    EXPECT_EQ(fixture.completions[0].payload,
              R"({"runInBackground":false,"startAtLogin":false,"notifyFailedLaunches":true})");
    EXPECT_EQ(fixture.completions[1].payload,
              R"({"runInBackground":false,"startAtLogin":true,"notifyFailedLaunches":true})");
    EXPECT_EQ(fixture.completions[2].payload,
              R"({"runInBackground":true,"startAtLogin":true,"notifyFailedLaunches":true})");
    EXPECT_EQ(fixture.completions[3].payload,
              R"({"runInBackground":true,"startAtLogin":true,"notifyFailedLaunches":true})");
    // Turning startAtLogin on must reach the login item too, not just the stored settings.
    EXPECT_TRUE(fixture.login_item.entry);
}

// A call is taken whole or not at all. With startAtLogin valid and autoUpdate unknown, the known
// half is not applied either, and no value is converted: 0 is not false and "true" is not true.
TEST(DispatchCommand, SetSettingsRefusesAnythingButKnownBooleansAndChangesNothing) {
    struct Case {
        nlohmann::json args;
        const char* reason;
    };
    const Case cases[] = {
        {nlohmann::json::object(), "missing required key settings"},
        {{{"Settings", {{"startAtLogin", true}}}}, "missing required key settings"},
        {{{"settings", nullptr}}, "expected an object, found null"},
        {{{"settings", "startAtLogin"}}, "expected an object, found a text"},
        {{{"settings", {{"startAtLogin", "true"}}}}, "`startAtLogin` must be a boolean, found a text"},
        {{{"settings", {{"runInBackground", 0}}}}, "`runInBackground` must be a boolean, found a number"},
        {{{"settings", {{"startAtLogin", true}, {"autoUpdate", true}}}}, "unknown setting `autoUpdate`"},
        {nlohmann::json::array(), "missing required key settings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        Fixture fixture;
        ASSERT_TRUE(fixture.dispatch("set_settings", c.args));
        ASSERT_EQ(fixture.completions.size(), 1u);
        EXPECT_FALSE(fixture.completions[0].resolved);
        EXPECT_EQ(fixture.completions[0].payload,
                  "invalid argument `settings` for command `set_settings`: " + std::string(c.reason));
        // Three places could show a half-done change: the values in memory, the login item and the
        // file. The fixture started without a settings file, so one that exists now could only
        // have come from the refused call.
        EXPECT_EQ(fixture.settings->get(), Settings{});
        EXPECT_THAT(fixture.login_item.calls, ::testing::IsEmpty());
        EXPECT_FALSE(std::filesystem::exists(fixture.config.path() / "settings.json"));
    }
}

// The fake's own reason, "no autostart today", must come through behind the fixed prefix, so the
// user learns why the change failed.
TEST(DispatchCommand, SetSettingsReportsAFailedChange) {
    Fixture fixture;
    fixture.login_item.fail = true;
    ASSERT_TRUE(fixture.dispatch("set_settings", {{"settings", {{"startAtLogin", true}}}}));
    ASSERT_EQ(fixture.completions.size(), 1u);
    EXPECT_FALSE(fixture.completions[0].resolved);
    EXPECT_EQ(fixture.completions[0].payload, "The login entry could not be changed: no autostart today");
}

// Taking the notice also clears it: the first call gets the text and the second gets null. With
// nothing to report the answer is null from the start.
TEST(DispatchCommand, SettingsNoticeIsGivenOnce) {
    Fixture good;
    ASSERT_TRUE(good.dispatch("take_settings_notice"));
    EXPECT_EQ(good.completions.back().payload, "null");

    // A lone brace is unfinished JSON, so the store cannot parse its file. The notice then names
    // settings.json.bad.
    Fixture bad("{");
    ASSERT_TRUE(bad.dispatch("take_settings_notice"));
    ASSERT_TRUE(bad.dispatch("take_settings_notice"));
    ASSERT_EQ(bad.completions.size(), 2u);
    EXPECT_TRUE(bad.completions[0].resolved);
    EXPECT_THAT(bad.completions[0].payload, ::testing::HasSubstr("settings.json.bad"));
    EXPECT_EQ(bad.completions[1].payload, "null");
}

// Both the answer and the request to quit have happened by the time dispatch returns, without any
// queued task being run.
TEST(DispatchCommand, QuitAppAnswersThenAsksTheShellToQuit) {
    Fixture fixture;
    ASSERT_TRUE(fixture.dispatch("quit_app"));
    ASSERT_EQ(fixture.completions.size(), 1u);
    EXPECT_TRUE(fixture.completions[0].resolved);
    EXPECT_EQ(fixture.quit_requests, 1);
}

TEST(DispatchCommand, ExportWritesThePagesTextWhereTheUserChose) {
    testing::TempFolder folder;
    const auto target = folder.path() / "mine.json";
    struct Case {
        const char* what;
        std::optional<std::filesystem::path> chosen;
        testing::FaultyFiles::Fault fault;
        Completion completion;
    };
    // A cancelled dialog is not a failure: it resolves with null, while a save that worked
    // resolves with the path as JSON text. Only a write that fails is rejected.
    const Case cases[] = {
        {"saved", target, testing::FaultyFiles::Fault::none, {true, nlohmann::json(target.string()).dump()}},
        {"cancelled", std::nullopt, testing::FaultyFiles::Fault::none, {true, "null"}},
        {"disk full",
         target,
         testing::FaultyFiles::Fault::create_half_written,
         {false, "Cannot write \"" + target.string() + "\": No space left on device"}},
    };
    for (const auto& c : cases) {
        // The cases share one target, so a file left by the case before would upset the check for
        // its presence at the end of the loop.
        std::filesystem::remove(target);
        Fixture fixture;
        testing::FaultyFiles files(c.fault);
        auto context = fixture.context();
        context.files = &files;
        std::string suggested;
        // Stands in for the save dialog: it keeps the name offered and returns the case's choice,
        // with no path meaning that the user cancelled.
        context.choose_save_path = [&](std::string_view name) {
            suggested = name;
            return c.chosen;
        };
        ASSERT_TRUE(dispatch_command("export_layout", {{"json", "{\"0\":{}}"}}, fixture.responder(), context));
        EXPECT_EQ(suggested, "brenvik-zezo-layout.json") << c.what;
        ASSERT_EQ(fixture.completions.size(), 1u) << c.what;
        EXPECT_EQ(fixture.completions[0].resolved, c.completion.resolved) << c.what;
        EXPECT_EQ(fixture.completions[0].payload, c.completion.payload) << c.what;
        // The file may exist only after a real save. "cancelled" resolves but with "null", and
        // "disk full" does not resolve, so both expect no file; for the latter that means nothing
        // half written is left at the target.
        EXPECT_EQ(std::filesystem::exists(target), c.completion.payload != "null" && c.completion.resolved) << c.what;
    }

    Fixture fixture;
    auto context = fixture.context();
    bool asked = false;
    // The comma expression notes that the dialog was opened and still returns a usable path, so
    // the rejection below can come only from the argument that is not a text.
    context.choose_save_path = [&](std::string_view) { return asked = true, std::optional(target); };
    dispatch_command("export_layout", {{"json", 5}}, fixture.responder(), context);
    EXPECT_FALSE(asked) << "no dialog without a text to export";
    EXPECT_FALSE(fixture.completions.at(0).resolved);
}

// The machine's files, with reads that never end until released (a server that
// stopped answering).
class StalledReads final : public platform::Files {
public:
    ~StalledReads() override { release(); }
    // Lasts for good: once released, a waiting read ends and each later read fails at once without
    // waiting.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // Passes straight through to the machine's files, as do the other overrides apart from read,
    // so a path is looked up for real and only its contents never arrive.
    Result<platform::FileTarget> target(const std::filesystem::path& path) override {
        return platform::system_files().target(path);
    }
    Result<void> create(const std::filesystem::path& path, std::string_view bytes, platform::Access access,
                        const std::filesystem::path& replacing) override {
        return platform::system_files().create(path, bytes, access, replacing);
    }
    Result<void> replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
        return platform::system_files().replace(from, to);
    }
    Result<void, platform::NamingFailure> place(const std::filesystem::path& from,
                                                const std::filesystem::path& to) override {
        return platform::system_files().place(from, to);
    }
    void remove(const std::filesystem::path& path) override { platform::system_files().remove(path); }
    // Ignores the path and the size limit. The predicate covers a release that came before the
    // wait as well as spurious wake-ups, and even a released read ends in a failure, never in the
    // file's text.
    Result<std::string> read(const std::filesystem::path&, std::size_t) override {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return released_; });
        return Failure{"Connection timed out"};
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_; goes from false to true once and is never set back.
    bool released_ = false;
};

TEST(DispatchCommand, ImportGivesTheChosenFilesTextOrTheReasonItCannot) {
    testing::TempFolder folder;
    std::ofstream(folder.path() / "good.json") << R"({"0":{}})";
    const auto quoted = [&](const char* name) { return "\"" + (folder.path() / name).string() + "\""; };
    // Lives on after the test: the read it holds ends only once released, unwaited.
    static StalledReads stalled;
    struct Case {
        const char* what;
        std::optional<std::filesystem::path> chosen;
        Completion completion;
        // Used by each case that names no files of its own; only the read that never ends replaces
        // it.
        platform::Files* files = &platform::system_files();
    };
    // A vector, so that the FIFO case can be added where the platform has one. The stalled read
    // gets a limit of 1 ms further down, and its message still says "1 s": a limit below a second
    // is not shown as 0.
    std::vector<Case> cases = {
        {"a file", folder.path() / "good.json", {true, R"("{\"0\":{}}")"}},
        {"cancelled", std::nullopt, {true, "null"}},
        {"gone meanwhile",
         folder.path() / "gone.json",
         {false, "Cannot read " + quoted("gone.json") + ": " + testing::no_such_file_text()}},
        // Its read would never end: the page hears so when the limit is reached.
        {"a read that never ends",
         folder.path() / "good.json",
         {false, "Cannot read " + quoted("good.json") + ": no answer within 1 s"},
         &stalled},
    };
#ifndef _WIN32
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // The command has to tell from the file's type that it is no regular file and say so.
    ASSERT_EQ(::mkfifo((folder.path() / "fifo.json").c_str(), 0600), 0);
    cases.push_back(
        {"a FIFO", folder.path() / "fifo.json", {false, quoted("fifo.json") + " is a named pipe (FIFO), not a file"}});
#endif
    for (const auto& c : cases) {
        Fixture fixture;
        auto context = fixture.context();
        context.choose_open_path = [&] { return c.chosen; };
        context.files = c.files;
        // A read that ends is waited for whatever the machine's speed.
        context.slow_work_limit = c.files == &stalled ? std::chrono::milliseconds(1) : std::chrono::hours(1);
        ASSERT_TRUE(dispatch_command("import_layout", nlohmann::json::object(), fixture.responder(), context));
        // Works for a case that queues nothing too. A task that queued another while running would
        // invalidate the loop's iterators.
        for (auto& task : fixture.queued_tasks) task();
        ASSERT_EQ(fixture.completions.size(), 1u) << c.what;
        EXPECT_EQ(fixture.completions[0].resolved, c.completion.resolved) << c.what;
        EXPECT_EQ(fixture.completions[0].payload, c.completion.payload) << c.what;
    }
    // Kept until after the loop, because once released the object no longer stalls and the case
    // that needs it would get a different error.
    stalled.release();
}

TEST(DispatchCommand, CheckLayoutFileGivesTheLayoutInTheStoredShapeOrItsProblem) {
    // An ordered object keeps members as inserted, which the check of the answer's order relies
    // on. The loops fill 9 layers of 9 keys, 81 entries, none of them with an appName.
    nlohmann::ordered_json pads;
    for (int layer = 0; layer < 9; ++layer)
        for (int key = 0; key < 9; ++key)
            pads[std::to_string(layer)][std::to_string(key)] = {{"type", "empty"}, {"value", ""}};
    // Value is put before type on purpose: the answer must turn the two round into the stored
    // order, not merely echo its input.
    pads["0"]["0"] = {{"value", "C:\\a.lnk"}, {"type", "app"}};
    Fixture fixture;
    ASSERT_TRUE(fixture.dispatch("check_layout_file", {{"text", pads.dump()}}));
    const auto layout = nlohmann::json::parse(fixture.completions.at(0).payload);
    EXPECT_TRUE(fixture.completions[0].resolved);
    // Parsed objects compare by content and not by order, so these two checks cover the values and
    // the appName filled in as an empty text; the order needs the comparison of raw text below.
    EXPECT_EQ(layout["0"]["0"], (nlohmann::json{{"type", "app"}, {"value", "C:\\a.lnk"}, {"appName", ""}}));
    EXPECT_EQ(layout["8"]["8"], (nlohmann::json{{"type", "empty"}, {"value", ""}, {"appName", ""}}));
    // Members in the stored layout's order, as the page writes it back.
    EXPECT_TRUE(fixture.completions[0].payload.starts_with(R"({"0":{"0":{"type":"app","value":)"));

    // One bad entry in an otherwise valid layout. The problem names the layer and key by the
    // numbers used in the file, counted from 0, and the type it did not know.
    pads["3"]["7"] = {{"type", "macro"}, {"value", "x"}};
    fixture.dispatch("check_layout_file", {{"text", pads.dump()}});
    EXPECT_EQ(fixture.completions.at(1).resolved, false);
    EXPECT_EQ(fixture.completions[1].payload, R"(Layer 3, key 7: unknown type "macro")");
    fixture.dispatch("check_layout_file", {{"text", 5}});
    EXPECT_EQ(fixture.completions.at(2).resolved, false);
}

// A backup needs two things: the pad's confirmation and a storedLayout in the call. Each of the
// last two cases lacks one of them and must leave an empty list, though the last upload itself
// succeeds.
TEST(DispatchCommand, AConfirmedUploadLeavesABackupThatCanBeListedAndRead) {
    testing::TempFolder data;
    const std::string stored = R"({"0":{"0":{"type":"app","value":"C:\\n.lnk","appName":"Notes"}}})";
    struct Case {
        const char* what;
        bool pad_confirms;
        nlohmann::json args;
        std::size_t backups;
    };
    const Case cases[] = {
        {"confirmed", true, {{"jsonData", "{}"}, {"storedLayout", stored}}, 1},
        {"not confirmed", false, {{"jsonData", "{}"}, {"storedLayout", stored}}, 0},
        {"no stored layout sent", true, {{"jsonData", "{}"}}, 0},
    };
    for (const auto& c : cases) {
        // The data folder is shared by the cases, so the first one's backup would otherwise be
        // counted in the second.
        std::filesystem::remove_all(data.path() / "backups");
        Fixture fixture;
        auto context = fixture.context();
        context.data_folder = data.path();
        fixture.connection->port_name = "COM7";
        fixture.ports.accept("COM7", {testing::FakeRead::data(c.pad_confirms ? "LAYOUT_OK\n" : "NOPE\n")});
        dispatch_command("save_layout_to_serial", c.args, fixture.responder(), context);
        fixture.queued_tasks.at(0)();
        EXPECT_EQ(fixture.completions.at(0).resolved, c.pad_confirms) << c.what;

        dispatch_command("list_backups", nlohmann::json::object(), fixture.responder(), context);
        // Completions are counted in call order here: 0 is the upload, 1 the listing and 2 the
        // backup read further down. The upload's task has to run before the listing is asked for.
        const auto listing = nlohmann::json::parse(fixture.completions.at(1).payload);
        ASSERT_EQ(listing.size(), c.backups) << c.what;
        if (c.backups == 0) continue;
        EXPECT_EQ(listing[0]["boundKeys"], 1);
        // The time itself varies from run to run, so only its length is checked: 24 characters for
        // a date, a T, a time with milliseconds and a Z.
        EXPECT_EQ(listing[0]["savedAt"].get<std::string>().size(), std::string("2026-12-16T04:30:39.123Z").size());
        dispatch_command("read_backup", {{"name", listing[0]["name"]}}, fixture.responder(), context);
        // The backup holds the storedLayout text exactly as sent, not the jsonData that went to
        // the pad. It comes back as one JSON text, not as an object.
        EXPECT_EQ(fixture.completions.at(2).payload, nlohmann::json(stored).dump()) << c.what;
    }
}

// The pad has the layout: the call succeeds, and the shell hears why no backup was kept.
TEST(DispatchCommand, AConfirmedUploadWhoseBackupCannotBeWrittenSucceedsAndSaysWhy) {
    testing::TempFolder data;
    Fixture fixture;
    testing::FaultyFiles full_disk(testing::FaultyFiles::Fault::create_half_written);
    auto context = fixture.context();
    context.data_folder = data.path();
    context.files = &full_disk;
    std::vector<std::string> heard;
    // Runs inside the task, before the call is answered; the check on completions fails if the
    // order is ever turned round.
    context.backup_failed = [&](const std::string& reason) {
        EXPECT_TRUE(fixture.completions.empty()) << "heard before the call's answer";
        heard.push_back(reason);
    };
    fixture.connection->port_name = "COM7";
    fixture.ports.accept("COM7", {testing::FakeRead::data("LAYOUT_OK\n")});
    dispatch_command("save_layout_to_serial", {{"jsonData", "{}"}, {"storedLayout", "{}"}}, fixture.responder(),
                     context);
    fixture.queued_tasks.at(0)();
    ASSERT_EQ(fixture.completions.size(), 1u);
    EXPECT_EQ(fixture.completions[0].resolved, true);
    EXPECT_EQ(fixture.completions[0].payload, "\"Success\"");
    ASSERT_EQ(heard.size(), 1u);
    // The backup's file name is left open: only the folder at the start of the message and the
    // cause at its end are fixed.
    EXPECT_TRUE(heard[0].starts_with("Cannot write \"" + (data.path() / "backups").string())) << heard[0];
    EXPECT_TRUE(heard[0].ends_with(": No space left on device")) << heard[0];
}

// The first answer wins, whichever kind it is. Later ones return false and do not reach the
// callback, so code with several ways out cannot answer a call twice.
TEST(Responder, CompletesExactlyOnce) {
    int calls = 0;
    Responder responder([&](bool, std::string) { ++calls; });
    EXPECT_TRUE(responder.resolve(nullptr));
    EXPECT_FALSE(responder.reject("late"));
    EXPECT_FALSE(responder.resolve("again"));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(responder.completed());
}

TEST(Responder, EncodesCompactlyInKeyOrder) {
    std::string payload;
    Responder responder([&](bool, std::string text) { payload = std::move(text); });
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    list.push_back({{"name", "Zeta"}, {"path", "C:\\tolvane\\Zeta.lnk"}});
    responder.resolve(list);
    EXPECT_EQ(payload, R"([{"name":"Zeta","path":"C:\\tolvane\\Zeta.lnk"}])");
}

// By default nlohmann's dump throws on text that is not valid UTF-8. Here the answer must still go
// out, with the bad byte replaced by U+FFFD, which is EF BF BD in UTF-8.
TEST(Responder, ReplacesInvalidUtf8) {
    std::string payload;
    Responder responder([&](bool, std::string text) { payload = std::move(text); });
    // The literal is split because a hex escape takes in every hex digit that follows, so "\xffb"
    // would be read as one escape that is too large.
    responder.resolve(
        std::string("a\xff"
                    "b"));
    EXPECT_EQ(payload,
              "\"a\xEF\xBF\xBD"
              "b\"");
}

// EXPECT_DEATH runs the statement in a child process and matches what it prints to stderr. The
// WritingLock registered in between shows that only a second value of the same type is fatal.
// GoogleTest runs suites whose names end in DeathTest before the others.
TEST(StateRegistryDeathTest, SecondValueOfAKindIsFatal) {
    StateRegistry registry;
    registry.manage(std::make_shared<ConnectionState>());
    registry.manage(std::make_shared<WritingLock>());
    EXPECT_DEATH(registry.manage(std::make_shared<ConnectionState>()), "already registered");
}

TEST(StateRegistry, ReturnsTheRegisteredValueByKind) {
    StateRegistry registry;
    auto connection = std::make_shared<ConnectionState>();
    registry.manage(connection);
    EXPECT_EQ(registry.get<ConnectionState>(), connection);
    // A type that was not registered gives a null pointer, unlike a second registration, which
    // ends the process.
    EXPECT_EQ(registry.get<WritingLock>(), nullptr);
}

}  // namespace
}  // namespace zezo
