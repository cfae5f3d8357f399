/*
 * Changes this process's environment while remembering what was there before, so that started
 * programs can get it as found. Each variable's earlier value goes into one shared list before it
 * is overwritten. The environment for programs is then the live one without the listed names, plus
 * their remembered values.
 */
#include "platform/own_environment.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace zezo::platform {

namespace {

// Written before other threads run, only read afterwards.
std::vector<OwnVariable>& own_variables() {
    static std::vector<OwnVariable> variables;
    return variables;
}

// Without a '=', find gives npos and the whole entry counts as the name.
std::string_view name_of(std::string_view entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

void set_own_environment_variable(const std::string& name, const std::string& value) {
    auto& own = own_variables();
    // Only the first change records: with X=0 at first, setting 1 and then 2 still keeps 0.
    if (std::none_of(own.begin(), own.end(), [&](const OwnVariable& known) { return known.name == name; })) {
        const char* original = std::getenv(name.c_str());
        own.push_back({name, original ? std::optional<std::string>(original) : std::nullopt});
    }
    ::setenv(name.c_str(), value.c_str(), 1);
}

std::vector<std::string> environment_for_programs() {
    std::vector<std::string> current;
    for (char** entry = environ; *entry; ++entry) current.emplace_back(*entry);
    return environment_for_programs(current, own_variables());
}

std::vector<std::string> environment_for_programs(const std::vector<std::string>& current,
                                                  const std::vector<OwnVariable>& own) {
    std::vector<std::string> result;
    for (const auto& entry : current) {
        const bool is_own = std::any_of(own.begin(), own.end(),
                                        [&](const OwnVariable& variable) { return name_of(entry) == variable.name; });
        if (!is_own) result.push_back(entry);
    }
    // A variable that was unset stays absent; one set but empty comes back as "NAME=".
    for (const auto& variable : own) {
        if (variable.original) result.push_back(variable.name + "=" + *variable.original);
    }
    return result;
}

}  // namespace zezo::platform
