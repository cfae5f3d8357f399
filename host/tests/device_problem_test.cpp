// Why a present pad would not open: from the serial seam's failure, through the
// listener, to what get_device_problem answers the page, its words also in the
// user's language.

#include "device_problem.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "device_listener.h"
#include "fake_clock.h"
#include "fake_serial.h"
#include "i18n/translation.h"
#include "mo_file.h"

namespace zezo {
namespace {

using State = DeviceListener::State;
using platform::OpenFailure;
using platform::PortHolder;

const std::string pad = "/dev/ttyACM0";

// An os_error of 0 leaves code at its default, which stands for a library failure with no system
// error behind it. The generic category makes errno values comparable with std::errc.
OpenFailure failure(int os_error, std::string text, std::optional<std::string> group = {},
                    std::vector<PortHolder> holders = {}) {
    OpenFailure result;
    result.reason = std::move(text);
    if (os_error) result.code = std::error_code(os_error, std::generic_category());
    result.access_group = std::move(group);
    result.holders = std::move(holders);
    return result;
}

OpenFailure with_device_rule(OpenFailure result) {
    result.device_rule_installed = true;
    return result;
}

// The listener and the command meet in the shared connection state: the listener updates it as it
// steps, and the command finds the same object through the registry. The listener comes last among
// the members because it is built from those above it.
struct Host {
    StateRegistry registry;
    std::shared_ptr<ConnectionState> connection = std::make_shared<ConnectionState>();
    std::shared_ptr<WritingLock> writing = std::make_shared<WritingLock>();
    testing::FakeSerialPorts ports;
    testing::FakeClock clock;
    DeviceListener listener{connection, writing, ports, clock, [](const std::string&) {}};

    Host() {
        registry.manage(connection);
        registry.manage(writing);
    }

    // Runs the listener to its next rest or connection.
    void search() {
        // Steps before it looks, so a call made while resting or connected still moves on. From
        // checking it takes two steps, from resting three; the limit of five keeps a stuck
        // listener from looping forever.
        for (int i = 0; i < 5; ++i) {
            listener.step();
            if (listener.state() == State::resting || listener.state() == State::connected) return;
        }
        FAIL() << "the listener neither rested nor connected";
    }
    void rest() { listener.step(); }

    // The page's view: get_device_problem's answer as compact JSON.
    std::string asked() {
        std::string answer;
        // Writes to the local answer by reference, so the command has to respond before
        // dispatch_command returns. The function in the context below throws away the work it is
        // given, so a response left to it would leave the answer empty.
        const auto responder = std::make_shared<Responder>([&](bool resolved, std::string payload) {
            EXPECT_TRUE(resolved);
            answer = std::move(payload);
        });
        EXPECT_TRUE(dispatch_command("get_device_problem", nlohmann::json::object(), responder,
                                     CommandContext{registry, [](std::function<void()>) {}, &ports, &clock}));
        return answer;
    }

    // The answer without its text, which says the detail in the user's language: with
    // no catalog in use, the detail itself.
    std::string asked_detail() {
        // An ordered_json keeps the keys in the order the command wrote them, so the dump can be
        // compared with a literal; plain json would sort them by name.
        auto answer = nlohmann::ordered_json::parse(asked());
        if (!answer.is_object()) return answer.dump();
        EXPECT_EQ(answer["text"], answer["detail"]);
        answer.erase("text");
        return answer.dump();
    }
};

TEST(GetDeviceProblem, SaysWhyThePresentPadWouldNotOpen) {
    struct Case {
        const char* what;
        OpenFailure failure;
        std::string answer;
    };
    // The start shared by the permission answers without the device rule. It has no full stop,
    // because each case adds either that or the advice to join a group.
    const std::string permission = R"({"port":"/dev/ttyACM0","kind":"permission","detail":"Brenvik Zezo may not )"
                                   R"(open /dev/ttyACM0. Install the brenvik-zezo package: its device rule gives the )"
                                   R"(logged-in user access)";
    // The system error picks the kind: EACCES and EPERM give permission, EBUSY gives busy, and the
    // others here give other. An installed device rule drops the advice about the package, and a
    // known group adds the advice to join it. Of two holders the first, minicom, is named in both
    // the sentence and the holder object; with none visible that key is missing. An empty reason
    // becomes "unknown error". The table is not const because each failure is moved out of it.
    Case cases[] = {
        {"refused, the node's group grants access", failure(EACCES, "Permission denied", "dialout"),
         permission + R"(, or add your user to the group \"dialout\" and log in again."})"},
        {"refused, no group to join", failure(EACCES, "Permission denied"), permission + R"(."})"},
        {"not permitted", failure(EPERM, "Operation not permitted", "uucp"),
         permission + R"(, or add your user to the group \"uucp\" and log in again."})"},
        {"refused with the device rule installed: only the group to join",
         with_device_rule(failure(EACCES, "Permission denied", "dialout")),
         R"({"port":"/dev/ttyACM0","kind":"permission","detail":"Brenvik Zezo may not open /dev/ttyACM0. )"
         R"(Add your user to the group \"dialout\" and log in again."})"},
        {"refused with the device rule installed, no group to join",
         with_device_rule(failure(EACCES, "Permission denied")),
         R"({"port":"/dev/ttyACM0","kind":"permission","detail":"Brenvik Zezo may not open /dev/ttyACM0."})"},
        {"in use, the holders seen",
         failure(EBUSY, "Device or resource busy", {}, {{4242, "minicom"}, {5000, "ModemManager"}}),
         R"({"port":"/dev/ttyACM0","kind":"busy","detail":"/dev/ttyACM0 is in use by minicom (process 4242). )"
         R"(Close it, and the pad connects.","holder":{"pid":4242,"name":"minicom"}})"},
        {"in use, no holder visible", failure(EBUSY, "Device or resource busy"),
         R"({"port":"/dev/ttyACM0","kind":"busy","detail":"/dev/ttyACM0 is in use by another program. )"
         R"(Close it, and the pad connects."})"},
        {"another system error", failure(EIO, "Input/output error"),
         R"({"port":"/dev/ttyACM0","kind":"other","detail":"Brenvik Zezo could not open /dev/ttyACM0: )"
         R"(Input/output error."})"},
        {"the node vanished", failure(ENOENT, "No such file or directory"),
         R"({"port":"/dev/ttyACM0","kind":"other","detail":"Brenvik Zezo could not open /dev/ttyACM0: )"
         R"(No such file or directory."})"},
        {"a library failure without a system error", failure(0, "No such serial port"),
         R"({"port":"/dev/ttyACM0","kind":"other","detail":"Brenvik Zezo could not open /dev/ttyACM0: )"
         R"(No such serial port."})"},
        {"no words at all", failure(0, ""),
         R"({"port":"/dev/ttyACM0","kind":"other","detail":"Brenvik Zezo could not open /dev/ttyACM0: )"
         R"(unknown error."})"},
    };
    for (auto& c : cases) {
        Host host;
        host.ports.listing = {testing::usb_port(pad)};
        host.ports.refuse(pad, std::move(c.failure));
        host.search();
        EXPECT_EQ(host.listener.state(), State::resting) << c.what;
        EXPECT_EQ(get_connection_status(*host.connection), std::nullopt) << c.what;
        EXPECT_EQ(host.asked_detail(), c.answer) << c.what;
    }
}

TEST(GetDeviceProblem, TellsTheProblemInTheUsersLanguageBesideTheEnglishDetail) {
    // Messages are looked up whole, with their placeholders still in them, and the values go in
    // afterwards. The message for a busy port has no entry here, so the fourth case falls back to
    // English.
    i18n::use_catalog(i18n::Catalog::parse(testing::mo_file(
        {{"", "Plural-Forms: nplurals=2; plural=n != 1;\n"},
         {"Brenvik Zezo may not open {port}. Add your user to the group \"{group}\" and log in again.",
          "Brenvik Zezo darf {port} nicht öffnen. Fügen Sie Ihren Benutzer der Gruppe „{group}“ hinzu."},
         {"Brenvik Zezo could not open {port}: {reason}.", "{port} ließ sich nicht öffnen: {reason}."},
         {"unknown error", "unbekannter Fehler"}})));
    struct Case {
        OpenFailure failure;
        std::string detail;
        std::string text;
    };
    // A reason from the system, such as "Input/output error", goes into the translated sentence
    // unchanged, while the words used for an empty reason have a catalog entry of their own and
    // become "unbekannter Fehler".
    const Case cases[] = {
        {with_device_rule(failure(EACCES, "Permission denied", "dialout")),
         "Brenvik Zezo may not open /dev/ttyACM0. Add your user to the group \"dialout\" and log in again.",
         "Brenvik Zezo darf /dev/ttyACM0 nicht öffnen. Fügen Sie Ihren Benutzer der Gruppe „dialout“ hinzu."},
        {failure(EIO, "Input/output error"), "Brenvik Zezo could not open /dev/ttyACM0: Input/output error.",
         "/dev/ttyACM0 ließ sich nicht öffnen: Input/output error."},
        {failure(0, ""), "Brenvik Zezo could not open /dev/ttyACM0: unknown error.",
         "/dev/ttyACM0 ließ sich nicht öffnen: unbekannter Fehler."},
        {failure(EBUSY, "Device or resource busy"),
         "/dev/ttyACM0 is in use by another program. Close it, and the pad connects.",
         "/dev/ttyACM0 is in use by another program. Close it, and the pad connects."},
    };
    for (const auto& c : cases) {
        Host host;
        host.ports.listing = {testing::usb_port(pad)};
        host.ports.refuse(pad, c.failure);
        host.search();
        const auto answer = nlohmann::json::parse(host.asked());
        EXPECT_EQ(answer["detail"], c.detail) << "the detail stays English, a value of the commands' JSON";
        EXPECT_EQ(answer["text"], c.text) << "a message the catalog lacks stays English";
    }
    // The catalog would otherwise stay in use after this test, and asked_detail expects text and
    // detail to be equal, which holds for the other tests with no catalog.
    i18n::use_catalog(std::nullopt);
}

TEST(GetDeviceProblem, FollowsEveryTryOfTheListener) {
    Host host;
    EXPECT_EQ(host.asked(), "null") << "nothing known before the first try";

    host.ports.listing = {testing::usb_port(pad)};
    host.ports.refuse(pad, failure(EACCES, "Permission denied", "dialout"));
    host.search();
    EXPECT_NE(host.asked().find(R"("kind":"permission")"), std::string::npos);

    // The cause changes between tries: the newest one shows.
    host.rest();
    host.ports.refuse(pad, failure(EBUSY, "Device or resource busy", {}, {{77, "picocom"}}));
    host.search();
    EXPECT_NE(host.asked().find("in use by picocom (process 77)"), std::string::npos);

    // Fixed: the pad connects and the problem is gone.
    host.rest();
    // The open now succeeds, so the search ends in connected, and that success has to clear the
    // stored problem.
    host.ports.accept(pad);
    host.search();
    ASSERT_EQ(host.listener.state(), State::connected);
    EXPECT_EQ(host.asked(), "null");

    // Refused again after an unplug and re-plug, then the pad goes away: nothing to tell.
    host.ports.opened_ports.back()->reads.push_back(testing::FakeRead::error(EIO));
    // This call makes a single step: the EIO read queued above ends the connection, and the
    // listener rests before it opens anything. The refusal set below is met by the search after
    // the next rest.
    host.search();
    host.rest();
    host.ports.refuse(pad, failure(EACCES, "Permission denied"));
    host.search();
    EXPECT_NE(host.asked(), "null");
    host.rest();
    // An empty listing has to clear the problem, since it speaks of a port that is no longer
    // there.
    host.ports.listing = std::vector<platform::PortInfo>{};
    host.search();
    EXPECT_EQ(host.asked(), "null");
}

TEST(GetDeviceProblem, OnlyThePadsOwnPortIsTried) {
    // Another vendor's port that would not open is no concern of the page.
    Host host;
    host.ports.listing = {testing::usb_port("/dev/ttyUSB0", 0x0403)};
    host.ports.refuse("/dev/ttyUSB0", failure(EACCES, "Permission denied", "dialout"));
    host.search();
    EXPECT_EQ(host.asked(), "null");
    // The refusal set above must stay unused: a null answer alone would also fit a port that was
    // tried and then ignored.
    EXPECT_TRUE(host.ports.opened_names.empty());
}

}  // namespace
}  // namespace zezo
