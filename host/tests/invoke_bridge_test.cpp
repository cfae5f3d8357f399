/*
 * Checks how the bridge between the page and the host reads incoming messages and builds outgoing
 * scripts. An incoming text goes through accept, which gives nothing, a PageCall or a PageReady,
 * and a small helper folds that into one enum so that a table can compare it. Outgoing scripts are
 * compared as whole strings. The bridges are built on one fixed key, except in the last test,
 * which draws its own.
 */
#include "shell/invoke_bridge.h"

#include <gtest/gtest.h>

#include <variant>

namespace zezo::shell {
namespace {

const std::string key = "k3y";

enum class Accepted { call, ready, no };

// Whatever is not a PageReady counts as a call, so a further alternative in the variant would show
// up here as a call.
Accepted accepted(const InvokeBridge& bridge, std::string_view message) {
    const auto accepted = bridge.accept(message);
    if (!accepted) return Accepted::no;
    return std::holds_alternative<PageReady>(*accepted) ? Accepted::ready : Accepted::call;
}

TEST(InvokeBridge, AcceptsOnlyWellFormedMessagesCarryingTheKey) {
    const InvokeBridge bridge(key);
    struct Case {
        const char* message;
        Accepted accepted;
    };
    using enum Accepted;
    // The wrong keys include a changed last character, a trailing space, the empty text and the
    // prefixes "k3" and "k", so a comparison that stopped at the shorter length would fail. Keep
    // the first two rows in place: the checks after the loop use them by index.
    const Case cases[] = {
        {R"({"key":"k3y","id":7,"cmd":"launch_app","args":{"appPath":"x"}})", call},
        {R"({"key":"k3y","id":7,"cmd":"get_connection_status"})", call},
        {R"({"id":7,"cmd":"launch_app","args":{}})", no},
        {R"({"key":"k3x","id":7,"cmd":"launch_app","args":{}})", no},
        {R"({"key":"k3y ","id":7,"cmd":"launch_app","args":{}})", no},
        {R"({"key":"","id":7,"cmd":"launch_app","args":{}})", no},
        {R"({"key":"k3","id":7,"cmd":"launch_app","args":{}})", no},
        {R"({"key":"k","id":7,"cmd":"launch_app","args":{}})", no},
        {R"({"key":7,"id":7,"cmd":"launch_app","args":{}})", no},
        {R"({"key":"k3y","cmd":"launch_app"})", no},
        {R"({"key":"k3y","id":-1,"cmd":"launch_app"})", no},
        {R"({"key":"k3y","id":7,"cmd":5})", no},
        {R"(["k3y",7,"launch_app"])", no},
        {R"({"key":"k3y","id":7,"cmd":"launch_app")", no},
        {"", no},
        {R"({"key":"k3y","ready":true})", ready},
        {R"({"ready":true})", no},
        {R"({"key":"k3x","ready":true})", no},
        {R"({"key":"k3y","ready":"yes"})", no},
        {R"({"key":"k3y","ready":false})", no},
    };
    for (const auto& c : cases) EXPECT_EQ(accepted(bridge, c.message), c.accepted) << c.message;

    const auto first = std::get<PageCall>(*bridge.accept(cases[0].message));
    EXPECT_EQ(first.id, 7u);
    EXPECT_EQ(first.command, "launch_app");
    EXPECT_EQ(first.args.at("appPath"), "x");
    // This message has no args, yet the call still carries a JSON object rather than null.
    EXPECT_TRUE(std::get<PageCall>(*bridge.accept(cases[1].message)).args.is_object());

    // Arguments nested deeper than any command takes are refused before they are read.
    const auto nested = [](std::size_t depth) {
        // The depth counts the arrays alone; the message and its args object add two levels, so
        // nested(10) is 12 deep.
        return R"({"key":"k3y","id":7,"cmd":"launch_app","args":{"appPath":)" + std::string(depth, '[') +
               std::string(depth, ']') + "}}";
    };
    EXPECT_EQ(accepted(bridge, nested(10)), Accepted::call);
    for (const std::size_t depth : {1000, 100000}) EXPECT_EQ(accepted(bridge, nested(depth)), Accepted::no) << depth;
}

TEST(InvokeBridge, CompletionScriptsCarryValuesAndTextsSafely) {
    const InvokeBridge bridge(key);
    // A successful result is JSON already and goes in unquoted: the doubled backslash comes out as
    // it went in.
    EXPECT_EQ(bridge.completion_script(3, true, R"([{"name":"A","path":"C:\\A.lnk"}])"),
              R"(window.__brenvikComplete("k3y", 3, true, [{"name":"A","path":"C:\\A.lnk"}]);)");
    // An error text is always a string literal, whatever it holds.
    EXPECT_EQ(bridge.completion_script(4, false, "Write Error: \"x\"\n</script>"),
              R"(window.__brenvikComplete("k3y", 4, false, "Write Error: \"x\"\n</script>");)");
}

TEST(InvokeBridge, EventScriptsCarryTheKeyAndTheEventsJson) {
    const InvokeBridge bridge(key);
    EXPECT_EQ(bridge.event_script("connection", R"({"port":"/dev/ttyACM0","problem":null})"),
              R"(window.__brenvikEvent("k3y", "connection", {"port":"/dev/ttyACM0","problem":null});)");
}

TEST(InvokeBridge, NotFoundNamesTheCommand) {
    EXPECT_EQ(InvokeBridge::not_found("Launch_App"), "command Launch_App not found");
}

TEST(InvokeBridge, KeysAreFreshAndLong) {
    const auto first = draw_bridge_key();
    // The page script has to hold the key unchanged, because accept refuses a message without it.
    EXPECT_EQ(first.size(), 64u);
    EXPECT_NE(first, draw_bridge_key());
    EXPECT_NE(InvokeBridge(first).page_script().find(first), std::string::npos);
}

}  // namespace
}  // namespace zezo::shell
