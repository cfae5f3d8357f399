#pragma once
// Variables this program sets for the helper processes its libraries start for it
// (the web engine's), kept from the programs it starts — the pad's programs and its
// own background program — which see the environment as this program found it.

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zezo::platform {

// Sets `name` for this process and the engine's processes it starts later. Call it
// before any other thread runs; a second call for the same name keeps the original,
// and only replaces the value, which glibc does in place without freeing the old
// text (so a thread reading the environment meanwhile reads one of the two).
void set_own_environment_variable(const std::string& name, const std::string& value);

#ifdef _WIN32
// The environment block (UTF-16, each entry ended by a NUL, then one more NUL) of the
// programs this process starts.
std::wstring environment_block_for_programs();
#else
// The environment ("NAME=value" entries) of the programs this process starts.
std::vector<std::string> environment_for_programs();

// `entries` as exec and spawn take them: pointers into them, then a null pointer.
inline std::vector<char*> null_terminated(std::vector<std::string>& entries) {
    std::vector<char*> pointers;
    pointers.reserve(entries.size() + 1);
    for (auto& entry : entries) pointers.push_back(entry.data());
    pointers.push_back(nullptr);
    return pointers;
}
#endif

template <class String>
struct OwnVariable {
    String name;
    std::optional<String> original;
};

// `current` ("NAME=value" entries) with each of `own` back to its original value, or gone.
template <class String>
std::vector<String> environment_for_programs(const std::vector<String>& current,
                                             const std::vector<OwnVariable<String>>& own) {
    const auto is_own = [&](const String& entry) {
        const std::basic_string_view<typename String::value_type> name(entry.data(),
                                                                       std::min(entry.find('='), entry.size()));
        return std::any_of(own.begin(), own.end(), [&](const auto& variable) { return name == variable.name; });
    };
    std::vector<String> result;
    std::copy_if(current.begin(), current.end(), std::back_inserter(result),
                 [&](const String& entry) { return !is_own(entry); });
    for (const auto& variable : own) {
        if (variable.original) result.push_back(variable.name + String(1, '=') + *variable.original);
    }
    return result;
}

}  // namespace zezo::platform
