#include "commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace zezo {
namespace {

struct Completion {
    bool resolved;
    std::string payload;
};

struct Fixture {
    StateRegistry registry;
    std::shared_ptr<ConnectionState> connection = std::make_shared<ConnectionState>();
    std::shared_ptr<WritingLock> writing = std::make_shared<WritingLock>();
    std::vector<std::function<void()>> queued_tasks;
    std::vector<Completion> completions;

    Fixture() {
        registry.manage(connection);
        registry.manage(writing);
    }

    CommandContext context() {
        return CommandContext{registry, [this](std::function<void()> task) { queued_tasks.push_back(std::move(task)); }};
    }

    std::shared_ptr<Responder> responder() {
        return std::make_shared<Responder>(
            [this](bool resolved, std::string payload) { completions.push_back({resolved, std::move(payload)}); });
    }

    bool dispatch(std::string_view name, const nlohmann::json& args = nlohmann::json::object()) {
        return dispatch_command(name, args, responder(), context());
    }
};

TEST(DispatchCommand, MatchesNamesExactly) {
    struct Case {
        const char* name;
        bool handled;
    };
    const Case cases[] = {
        {"get_connection_status", true},   {"Get_Connection_Status", false}, {"GET_CONNECTION_STATUS", false},
        {" get_connection_status", false}, {"get_connection_status ", false}, {"get_connection", false},
        {"", false},                       {"no_such_command", false},
    };
    for (const auto& c : cases) {
        Fixture fixture;
        EXPECT_EQ(fixture.dispatch(c.name), c.handled) << '"' << c.name << '"';
        EXPECT_EQ(fixture.completions.size(), c.handled ? 1u : 0u) << "an unhandled call must leave the responder alone";
    }
}

TEST(DispatchCommand, ConnectionStatusIsNullUntilAPortIsHeld) {
    Fixture fixture;
    ASSERT_TRUE(fixture.dispatch("get_connection_status"));
    ASSERT_EQ(fixture.completions.size(), 1u);
    EXPECT_TRUE(fixture.completions[0].resolved);
    EXPECT_EQ(fixture.completions[0].payload, "null");

    fixture.connection->port_name = "COM7";
    ASSERT_TRUE(fixture.dispatch("get_connection_status", {{"unused", 1}}));
    EXPECT_EQ(fixture.completions[1].payload, "\"COM7\"");
}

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

TEST(Responder, ReplacesInvalidUtf8) {
    std::string payload;
    Responder responder([&](bool, std::string text) { payload = std::move(text); });
    responder.resolve(std::string("a\xff" "b"));
    EXPECT_EQ(payload, "\"a\xEF\xBF\xBD" "b\"");
}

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
    EXPECT_EQ(registry.get<WritingLock>(), nullptr);
}

}  // namespace
}  // namespace zezo
