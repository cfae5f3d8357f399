#include "shell/invoke_bridge.h"

#include <gtest/gtest.h>

namespace zezo::shell {
namespace {

const std::string key = "k3y";

TEST(InvokeBridge, AcceptsOnlyWellFormedCallsCarryingTheKey) {
    const InvokeBridge bridge(key);
    struct Case {
        const char* message;
        bool accepted;
    };
    const Case cases[] = {
        {R"({"key":"k3y","id":7,"cmd":"launch_app","args":{"appPath":"x"}})", true},
        {R"({"key":"k3y","id":7,"cmd":"get_connection_status"})", true},
        {R"({"id":7,"cmd":"launch_app","args":{}})", false},
        {R"({"key":"k3x","id":7,"cmd":"launch_app","args":{}})", false},
        {R"({"key":"k3y ","id":7,"cmd":"launch_app","args":{}})", false},
        {R"({"key":"","id":7,"cmd":"launch_app","args":{}})", false},
        {R"({"key":"k3","id":7,"cmd":"launch_app","args":{}})", false},
        {R"({"key":"k","id":7,"cmd":"launch_app","args":{}})", false},
        {R"({"key":7,"id":7,"cmd":"launch_app","args":{}})", false},
        {R"({"key":"k3y","cmd":"launch_app"})", false},
        {R"({"key":"k3y","id":-1,"cmd":"launch_app"})", false},
        {R"({"key":"k3y","id":7,"cmd":5})", false},
        {R"(["k3y",7,"launch_app"])", false},
        {R"({"key":"k3y","id":7,"cmd":"launch_app")", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(bridge.accept(c.message).has_value(), c.accepted) << c.message;

    const auto call = bridge.accept(cases[0].message);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->id, 7u);
    EXPECT_EQ(call->command, "launch_app");
    EXPECT_EQ(call->args.at("appPath"), "x");
    EXPECT_TRUE(bridge.accept(cases[1].message)->args.is_object());
}

TEST(InvokeBridge, CompletionScriptsCarryValuesAndTextsSafely) {
    const InvokeBridge bridge(key);
    EXPECT_EQ(bridge.completion_script(3, true, R"([{"name":"A","path":"C:\\A.lnk"}])"),
              R"(window.__brenvikComplete("k3y", 3, true, [{"name":"A","path":"C:\\A.lnk"}]);)");
    // An error text is always a string literal, whatever it holds.
    EXPECT_EQ(bridge.completion_script(4, false, "Write Error: \"x\"\n</script>"),
              R"(window.__brenvikComplete("k3y", 4, false, "Write Error: \"x\"\n</script>");)");
}

TEST(InvokeBridge, NotFoundNamesTheCommand) {
    EXPECT_EQ(InvokeBridge::not_found("Launch_App"), "command Launch_App not found");
}

TEST(InvokeBridge, KeysAreFreshAndLong) {
    const auto first = draw_bridge_key();
    EXPECT_EQ(first.size(), 64u);
    EXPECT_NE(first, draw_bridge_key());
    EXPECT_NE(InvokeBridge(first).page_script().find(first), std::string::npos);
}

}  // namespace
}  // namespace zezo::shell
