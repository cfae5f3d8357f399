/*
 * Sets variables in this process while remembering what each held before, and builds the
 * environment block that start_detached gives to CreateProcessW. Both halves meet in one shared
 * list: the setter adds to it, and the block builder passes it to environment_for_programs along
 * with the current environment.
 */
#include "platform/own_environment.h"

#include <windows.h>

#include "platform/windows/wide_text.h"

namespace zezo::platform {

namespace {

// Written before other threads run, only read afterwards.
std::vector<OwnVariable<std::wstring>>& own_variables() {
    static std::vector<OwnVariable<std::wstring>> variables;
    return variables;
}

std::optional<std::wstring> variable(const std::wstring& name) {
    const DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (size == 0) return std::nullopt;  // unset (an empty value needs a size of 1)
    std::wstring value(size, L'\0');
    // The second call returns the length without the null, so the resize drops it.
    value.resize(GetEnvironmentVariableW(name.c_str(), value.data(), size));
    return value;
}

}  // namespace

void set_own_environment_variable(const std::string& name, const std::string& value) {
    const std::wstring wide_name = widen(name);
    auto& own = own_variables();
    // Only the first change of a name is recorded; a second would save our own value as the
    // earlier one.
    if (std::none_of(own.begin(), own.end(), [&](const auto& known) { return known.name == wide_name; })) {
        own.push_back({wide_name, variable(wide_name)});
    }
    SetEnvironmentVariableW(wide_name.c_str(), widen(value).c_str());
}

std::wstring environment_block_for_programs() {
    std::vector<std::wstring> current;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry; entry += current.back().size() + 1) current.emplace_back(entry);
        FreeEnvironmentStringsW(block);
    }
    std::wstring result;
    for (const auto& entry : environment_for_programs(current, own_variables())) result.append(entry).push_back(L'\0');
    // An additional null ends the whole block.
    result.push_back(L'\0');
    return result;
}

}  // namespace zezo::platform
