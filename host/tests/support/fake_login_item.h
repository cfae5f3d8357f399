#pragma once
// A login-entry seam that records what was asked of it and fails on request.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/login_item.h"

namespace zezo::testing {

class FakeLoginItem final : public platform::LoginItem {
public:
    std::optional<std::string> enable(const std::filesystem::path& executable) override {
        calls.push_back("enable " + executable.string());
        if (fail) return std::string("no autostart today");
        entry = executable;
        return std::nullopt;
    }
    std::optional<std::string> disable() override {
        calls.push_back("disable");
        entry.reset();
        return std::nullopt;
    }

    std::vector<std::string> calls;
    std::optional<std::filesystem::path> entry;
    bool fail = false;
};

}  // namespace zezo::testing
