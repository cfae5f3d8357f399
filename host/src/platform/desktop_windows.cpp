/*
 * Finds the Windows folder for roaming application data and names the programs that open shortcuts
 * and folders. APPDATA is tried first, then the shell's known folder, and the configuration folder
 * is the same answer.
 */
#include "platform/desktop.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/wide_text.h"
#include "utf8.h"

namespace zezo::platform {

namespace {

// The variable's value when it is set, not empty, and valid text (no lone surrogate).
std::optional<std::wstring> text_variable(const wchar_t* name) {
    // Without a buffer the call gives the size including the terminating null, or 0 when unset;
    // the second call gives the length without it. For C:\A that is 5, then 4, so resizing drops
    // the null.
    std::wstring value(GetEnvironmentVariableW(name, nullptr, 0), L'\0');
    if (value.empty()) return std::nullopt;
    value.resize(GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
    // A variable set to empty text passed the first check with size 1 and ends here.
    if (value.empty() || !utf8::is_valid(narrow(value))) return std::nullopt;
    return value;
}

std::optional<std::filesystem::path> known_roaming_folder() {
    PWSTR folder = nullptr;
    std::optional<std::filesystem::path> found;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder)))
        found = std::filesystem::path(folder);
    CoTaskMemFree(folder);  // also when the call failed
    return found;
}

}  // namespace

std::string shortcut_opener() { return "explorer.exe"; }
std::string folder_opener() { return "explorer"; }

std::optional<std::filesystem::path> roaming_data_folder() {
    if (const auto appdata = text_variable(L"APPDATA")) return std::filesystem::path(*appdata);
    return known_roaming_folder();
}

std::optional<std::filesystem::path> user_config_folder() { return roaming_data_folder(); }

}  // namespace zezo::platform
