// What a running instance answers a command line, read back as the command line reads it
// (every key the instance writes is one its reader takes): the connection, also while an
// upload holds the port, and an upload's backup and answer, which a hand-over to the
// other program waits for; an upload whose asker leaves is withdrawn until its frame
// begins.

#include "cli/instance_requests.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "backups.h"
#include "fake_clock.h"
#include "fake_serial.h"
#include "port_turn.h"
#include "scoped_environment.h"

namespace zezo {
// GoogleTest finds PrintTo through the namespace of its argument, so this stands in zezo and not
// among the tests. It makes a failed comparison show the numbers instead of raw bytes.
void PrintTo(const UploadProgress& progress, std::ostream* os) {
    *os << "{" << progress.lines_written << " of " << progress.total_lines << ", " << progress.time_left.count()
        << " ms left}";
}
}  // namespace zezo

namespace zezo::cli {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;
using testing::FakeRead;
using testing::FakeSerialPorts;

// Three lines of text; the frame around them brings the count to the 5 lines that the activity
// test expects.
const std::string payload = "{\n  \"0\": {}\n}";
const std::string stored_layout = R"({"0":{}})";

// The lines a request was answered with, from any thread.
class Answers {
public:
    // `on_line` runs before the line is stored and outside the lock, so it may block or look at
    // other state, but `lines()` doesn't hold the line yet. Text that isn't one whole JSON value
    // makes the parse throw. The answer is true each time: tests let an asker leave through a stop
    // token, not through this result.
    std::function<bool(std::string_view)> answer(std::function<void(const nlohmann::json&)> on_line = {}) {
        return [this, on_line = std::move(on_line)](std::string_view line) {
            const auto parsed = nlohmann::json::parse(line);
            if (on_line) on_line(parsed);
            std::lock_guard lock(mutex_);
            lines_.push_back(parsed);
            return true;
        };
    }
    std::vector<nlohmann::json> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // The last line, which ends an upload's answer.
    nlohmann::json last() {
        // With no lines yet this gives a JSON null, which makes a comparison fail, where back() on
        // an empty vector would be undefined.
        std::lock_guard lock(mutex_);
        return lines_.empty() ? nlohmann::json() : lines_.back();
    }

private:
    std::mutex mutex_;
    std::vector<nlohmann::json> lines_;
};

class RunningInstance : public ::testing::Test {
protected:
    ConnectionState connection;
    WritingLock writing_lock;
    testing::FakeSerialPorts ports;
    testing::InstantClock clock;
    testing::TempFolder data;

    // One pad is listed from the start; a test that needs another listing replaces it.
    RunningInstance() { ports.listing = {testing::usb_port("COM7")}; }

    // Each call names the same connection, lock, folder, ports and clock, so requests on several
    // threads act as requests to one instance.
    InstanceParts parts() { return {connection, writing_lock, data.path(), ports, clock}; }

    std::size_t backups() { return list_backups(backup_folder(data.path()), platform::system_files()).size(); }
    // Read under the lock because uploads change the count from their own threads.
    std::uint64_t turns_handed_in() {
        std::lock_guard lock(writing_lock.mutex);
        return writing_lock.uploads_finished;
    }
    // The upload that is already writing counts too, so callers wait for 2 when one writes and
    // another stands behind it. The test is for equality and there is no time limit: a count that
    // has already gone past would be waited for without end. The lock is let go before each yield,
    // so that others can join the queue.
    void wait_until_queued(std::uint64_t count) {
        for (;;) {
            {
                std::lock_guard lock(writing_lock.mutex);
                if (writing_lock.uploads_queued == count) return;
            }
            std::this_thread::yield();
        }
    }
    // The next upload's pad confirms, but its frame's first line waits for `release`.
    std::shared_ptr<testing::FakePortLog> pad_held_at_first_line(std::shared_future<void> release,
                                                                 std::promise<void>& writing) {
        auto pad = ports.accept("COM7", {FakeRead::data("LAYOUT_OK\n")});
        // The future is copied into the function, but the promise is held by reference and must
        // live until the first write has happened.
        pad->on_write = [release, &writing](std::size_t index) {
            // Only the first write signals and waits; a second set_value on the same promise would
            // throw. The empty result lets each write go through.
            if (index == 0) {
                writing.set_value();
                release.wait();
            }
            return std::optional<std::string>();
        };
        return pad;
    }
};

TEST_F(RunningInstance, StatusDuringAnUploadIsConnectedWithThePortAndSaysAnUploadHoldsIt) {
    struct Case {
        const char* what;
        std::optional<std::string> listener_port;
        bool uploading;
        std::vector<platform::PortInfo> listing;
        nlohmann::json status;
    };
    // A turn alone doesn't make the status say uploading: in the fourth case one is held, but no
    // pad is listed, so the port is null and uploading is false. In the last case the pad is
    // listed but neither the listener nor an upload has it, so the port is null again.
    const Case cases[] = {
        {"the listener holds the port",
         "COM7",
         false,
         {testing::usb_port("COM7")},
         {{"port", "COM7"}, {"problem", nullptr}, {"uploading", false}}},
        {"an upload holds it",
         std::nullopt,
         true,
         {testing::usb_port("COM7")},
         {{"port", "COM7"}, {"problem", nullptr}, {"uploading", true}}},
        {"an upload waits while the listener lets go",
         "COM7",
         true,
         {testing::usb_port("COM7")},
         {{"port", "COM7"}, {"problem", nullptr}, {"uploading", true}}},
        {"an upload finds no pad",
         std::nullopt,
         true,
         {},
         {{"port", nullptr}, {"problem", nullptr}, {"uploading", false}}},
        {"no pad, no upload",
         std::nullopt,
         false,
         {testing::usb_port("COM7")},
         {{"port", nullptr}, {"problem", nullptr}, {"uploading", false}}},
    };
    for (const auto& c : cases) {
        connection.port_name = c.listener_port;
        ports.listing = c.listing;
        std::optional<PortTurn> upload;
        // The turn lasts until the end of this pass, so the next case starts with nobody holding
        // the port.
        if (c.uploading) upload.emplace(writing_lock);
        Answers answers;
        answer_request(status_request(), answers.answer(), parts());
        // Exactly one line is expected: a status has no closing line of its own.
        const std::vector<nlohmann::json> expected{{{"status", c.status}}};
        EXPECT_EQ(answers.lines(), expected) << c.what;
    }
}

// The process becomes the other program once the hand-over has the port: an upload's
// backup and its answer must be done by then, or they are cut off.
TEST_F(RunningInstance, AHandOverWaitsForAnUploadsBackupAndAnswer) {
    std::promise<void> writing;
    std::promise<void> release;
    pad_held_at_first_line(release.get_future().share(), writing);
    Answers answers;
    std::optional<std::uint64_t> handed_in_at_answer;
    std::size_t backups_at_answer = 0;
    std::thread upload([&] {
        answer_request(upload_request(payload, stored_layout), answers.answer([&](const nlohmann::json& line) {
            // An upload's answer can have other lines before the one with "failure", which ends
            // it. The key is there on success too, with null as its value.
            if (!line.contains("failure")) return;
            // Both values are taken at the moment of the answer, on the upload's thread. No turn
            // may be finished by then, and the backup must already exist.
            handed_in_at_answer = turns_handed_in();
            backups_at_answer = backups();
        }),
                       parts());
    });
    writing.get_future().wait();
    std::thread handing_over([&] { const PortHandover handover(connection, writing_lock); });
    // The hand-over has to stand in the queue before the pad is released; otherwise the upload
    // could end first and nothing would have been waited for.
    wait_until_queued(2);
    release.set_value();
    // The upload's thread is joined only after the checks. They rest on the hand-over alone having
    // waited, so one that returned too early isn't hidden by the join.
    handing_over.join();

    EXPECT_EQ(answers.last(), (nlohmann::json{{"failure", nullptr}}));
    EXPECT_EQ(backups(), 1U);
    EXPECT_EQ(backups_at_answer, 1U) << "the backup is written before the answer";
    EXPECT_EQ(handed_in_at_answer, 0U) << "the port went on to the hand-over before the upload had answered";
    upload.join();
}

TEST_F(RunningInstance, AnUploadWhoseAskerLeavesWhileQueuedIsWithdrawnAndTheQueueGoesOn) {
    std::promise<void> writing;
    std::promise<void> release;
    const auto first_pad = pad_held_at_first_line(release.get_future().share(), writing);
    Answers first_answers;
    std::thread first([&] { answer_request(upload_request(payload, stored_layout), first_answers.answer(), parts()); });
    writing.get_future().wait();

    std::stop_source second_leaves;
    Answers second_answers;
    std::thread second([&] {
        answer_request(upload_request(payload, stored_layout), second_answers.answer(), parts(),
                       second_leaves.get_token());
    });
    wait_until_queued(2);
    // The stop comes while the first upload still holds the port, so the second is certain to be
    // in the queue when its asker leaves.
    second_leaves.request_stop();
    release.set_value();
    first.join();
    second.join();

    EXPECT_EQ(first_answers.last(), (nlohmann::json{{"failure", nullptr}}));
    EXPECT_EQ(second_answers.lines(), std::vector<nlohmann::json>{}) << "nobody is left to hear it";
    EXPECT_EQ(ports.opened_names.size(), 1U) << "the withdrawn upload went for the port";
    EXPECT_EQ(backups(), 1U);
    {
        // The lock lives in a block of its own because the third upload below needs the same mutex
        // on this thread.
        std::lock_guard lock(writing_lock.mutex);
        EXPECT_FALSE(writing_lock.writing) << "the listener never gets the port back";
    }

    // The next upload has its turn at once.
    ports.accept("COM7", {FakeRead::data("LAYOUT_OK\n")});
    Answers third_answers;
    answer_request(upload_request(payload, stored_layout), third_answers.answer(), parts());
    EXPECT_EQ(third_answers.last(), (nlohmann::json{{"failure", nullptr}}));
    EXPECT_EQ(backups(), 2U);
}

// The asker leaves while the listener lets go of the port: nothing has been sent yet.
TEST_F(RunningInstance, AnUploadWhoseAskerLeavesBeforeThePortIsOpenedSendsNothingAndAnswersNothing) {
    // A clock that turns the wait into the moment of leaving: the first sleep_for, made while the
    // listener is given time to let go, requests the stop and returns at once. The stop thus falls
    // between getting the turn and opening the port, without a second thread or real waiting.
    class LeavingDuringHandover final : public platform::Clock {
    public:
        std::stop_source asker_leaves;
        std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
        void sleep_for(std::chrono::milliseconds) override { asker_leaves.request_stop(); }
        void sleep_until(std::chrono::steady_clock::time_point) override {}
    } leaving;
    // A pad that would confirm is on offer, so an upload that went ahead regardless would succeed
    // and show up in the checks below.
    ports.accept("COM7", {FakeRead::data("LAYOUT_OK\n")});
    Answers answers;
    answer_request(upload_request(payload, stored_layout), answers.answer(),
                   {connection, writing_lock, data.path(), ports, leaving}, leaving.asker_leaves.get_token());
    EXPECT_EQ(answers.lines(), std::vector<nlohmann::json>{});
    EXPECT_EQ(ports.opened_names, std::vector<std::string>{});
    EXPECT_EQ(backups(), 0U);
    std::lock_guard lock(writing_lock.mutex);
    EXPECT_FALSE(writing_lock.writing);
}

TEST_F(RunningInstance, AnUploadWhoseAskerLeavesAfterItsFrameBeganRunsToItsEndAndIsBackedUp) {
    std::stop_source asker_leaves;
    const auto pad = ports.accept("COM7", {FakeRead::data("LAYOUT_OK\n")});
    pad->on_write = [&](std::size_t index) {
        // Index 1 is the second write, so the frame's first line is already out when the asker
        // leaves. From there the pad must get the rest, down to the end marker.
        if (index == 1) asker_leaves.request_stop();
        return std::optional<std::string>();
    };
    Answers answers;
    answer_request(upload_request(payload, stored_layout), answers.answer(), parts(), asker_leaves.get_token());

    EXPECT_EQ(answers.last(), (nlohmann::json{{"failure", nullptr}}));
    EXPECT_EQ(pad->writes.back(), "LAYOUT_DATA_END\n");
    EXPECT_EQ(backups(), 1U);
}

TEST_F(RunningInstance, AHandOverGoesOnAfterItsLimitWhenAnUploadDoesNotEnd) {
    std::promise<void> writing;
    std::promise<void> release;
    pad_held_at_first_line(release.get_future().share(), writing);
    Answers answers;
    std::thread upload([&] { answer_request(upload_request(payload, stored_layout), answers.answer(), parts()); });
    writing.get_future().wait();
    { const PortHandover handover(connection, writing_lock, 2s, 10ms); }
    // The pad is released only after the hand-over has returned, so it can't have got away by the
    // upload ending: it must have given up.
    release.set_value();
    upload.join();
    EXPECT_EQ(answers.last(), (nlohmann::json{{"failure", nullptr}}));
    std::lock_guard lock(writing_lock.mutex);
    EXPECT_FALSE(writing_lock.writing) << "the hand-over that gave up still holds a place in the queue";
}

}  // namespace
}  // namespace zezo::cli

namespace zezo::cli {
namespace {

// The activity as a command line reads it: the events after its revision, then the
// end; with follow, each later event as it comes, until the asker leaves. Uploads the
// instance makes for a command line are in it.
TEST_F(RunningInstance, TheActivityIsListedOrFollowedAndHoldsTheUploadsMadeForCommandLines) {
    Activity activity;
    auto instance = parts();
    // Only a pointer is kept, so `activity` has to outlive each request made with `instance`,
    // including the follower's, which is joined before the end.
    instance.activity = &activity;
    ports.accept("COM7", {FakeRead::data("LAYOUT_OK\n")});
    // The temporary Answers lives until the end of this statement, which is long enough because
    // the request is answered before the call returns.
    answer_request(upload_request(payload, stored_layout), Answers().answer(), instance);
    activity.launched("/a", {});

    // Each line goes back to text and through the command line's own reader, so a key that the
    // instance writes and the reader doesn't take would show up here.
    const auto read = [](const std::vector<nlohmann::json>& lines) {
        std::vector<AnswerLine> read;
        for (const auto& line : lines) read.push_back(read_answer_line(line.dump()));
        return read;
    };
    Answers listing;
    answer_request(activity_request(false, 0), listing.answer(), instance);
    auto lines = read(listing.lines());
    // The upload, the launch of "/a" and the end.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ((*lines[0].event)["kind"], "upload");
    EXPECT_EQ((*lines[0].event)["source"], "commandLine");
    EXPECT_EQ((*lines[0].event)["lines"], 5);
    EXPECT_EQ((*lines[0].event)["error"], nullptr);
    EXPECT_EQ((*lines[1].event)["path"], "/a");
    EXPECT_TRUE(lines[2].activity_end);

    Answers since;
    // The revision itself is left out: asking from the upload's leaves the launch of "/a" and the
    // end, two lines.
    answer_request(activity_request(false, (*lines[0].event)["revision"]), since.answer(), instance);
    EXPECT_EQ(read(since.lines()).size(), 2u) << "only what came after the revision, and the end";

    std::stop_source leave;
    Answers followed;
    std::promise<void> third;
    std::thread follower([&] {
        answer_request(activity_request(true, 0), followed.answer([&](const nlohmann::json& line) {
            // An upload's event may have no path, so value() supplies an empty one instead of
            // throwing.
            if (line.contains("event") && line["event"].value("path", "") == "/b") third.set_value();
        }),
                       instance, leave.get_token());
    });
    // The follower may ask before or after this launch. As it starts from revision 0, "/b" is its
    // third event either way.
    activity.launched("/b", {});
    third.get_future().wait();
    leave.request_stop();
    // The promise is set before the line is stored, so only the join makes sure that the third
    // line is in `followed`.
    follower.join();
    lines = read(followed.lines());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ((*lines[2].event)["path"], "/b");
    // A follower that leaves gets no end line; the last thing it was sent is the event itself.
    EXPECT_FALSE(lines[2].activity_end);
}

}  // namespace
}  // namespace zezo::cli
