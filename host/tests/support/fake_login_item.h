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
    Result<void> enable(const std::filesystem::path& executable) override {
        calls.push_back("enable " + executable.string());
        if (fail) return Failure{"no autostart today"};
        entry = executable;
        return {};
    }
    Result<void> disable() override {
        calls.push_back("disable");
        if (fail_disable) return Failure{"the entry is stuck"};
        entry.reset();
        return {};
    }

    std::vector<std::string> calls;
    std::optional<std::filesystem::path> entry;
    bool fail = false;          // enable fails
    bool fail_disable = false;  // disable fails
};

}  // namespace zezo::testing
