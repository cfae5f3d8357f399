#pragma once
// Variables this program sets for the helper processes its libraries start for it
// (the web engine's), kept from the programs it starts — the pad's programs and its
// own background program — which see the environment as this program found it.
// POSIX only.

#include <optional>
#include <string>
#include <vector>

namespace zezo::platform {

// Sets `name` for this process and the engine's processes it starts later. Call it
// before any other thread runs; a second call for the same name keeps the original.
void set_own_environment_variable(const std::string& name, const std::string& value);

// This process's environment ("NAME=value" entries) as the programs it starts get
// it: every variable set above back to the value it had before, or gone.
std::vector<std::string> environment_for_programs();

struct OwnVariable {
    std::string name;
    std::optional<std::string> original;
};

// `current` with each of `own` back to its original value, or gone.
std::vector<std::string> environment_for_programs(const std::vector<std::string>& current,
                                                  const std::vector<OwnVariable>& own);

}  // namespace zezo::platform
