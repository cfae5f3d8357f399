/*
 * Lists the user's preferred Windows display languages in order, as UTF-8 names with underscores
 * ("en-US" becomes "en_US"); a failed query gives an empty list.
 */
#include <windows.h>

#include "platform/system_languages.h"
#include "platform/windows/wide_text.h"

namespace zezo::platform {

std::vector<std::string> system_languages() {
    ULONG count = 0;
    ULONG length = 0;
    // Without a buffer the call only reports the length needed, nulls included.
    if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &length) || length == 0) return {};
    std::wstring names(length, L'\0');
    if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &length)) return {};
    std::vector<std::string> wanted;
    // Each name ends in a null, and an empty name ends the list.
    for (std::size_t at = 0; at < names.size() && names[at] != L'\0';) {
        const auto end = names.find(L'\0', at);
        auto name = narrow(names.substr(at, end - at));
        for (auto& letter : name)
            if (letter == '-') letter = '_';
        wanted.push_back(name);
        at = end + 1;
    }
    return wanted;
}

}  // namespace zezo::platform
