/*
 * Keeps what each variable held before this process first set it, and hands those records with the
 * current environment to the overload that builds the one for programs.
 */
#include "platform/own_environment.h"

#include <cstdlib>

extern char** environ;

namespace zezo::platform {

namespace {

// Written before other threads run, only read afterwards.
std::vector<OwnVariable<std::string>>& own_variables() {
    static std::vector<OwnVariable<std::string>> variables;
    return variables;
}

}  // namespace

void set_own_environment_variable(const std::string& name, const std::string& value) {
    auto& own = own_variables();
    // Only a name's first call records: with A=0 inherited, setting 1 and then 2 still keeps 0.
    if (std::none_of(own.begin(), own.end(), [&](const auto& known) { return known.name == name; })) {
        const char* original = std::getenv(name.c_str());
        // An unset variable is kept as nullopt, distinct from one set to empty text.
        own.push_back({name, original ? std::optional<std::string>(original) : std::nullopt});
    }
    ::setenv(name.c_str(), value.c_str(), 1);
}

std::vector<std::string> environment_for_programs() {
    std::vector<std::string> current;
    for (char** entry = environ; *entry; ++entry) current.emplace_back(*entry);
    return environment_for_programs(current, own_variables());
}

}  // namespace zezo::platform
