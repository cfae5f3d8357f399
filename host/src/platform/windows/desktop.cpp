#include "platform/desktop.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/windows/wide_text.h"
#include "utf8.h"

namespace zezo::platform {

namespace {

// The variable's value when it is set, not empty, and valid text (no lone surrogate).
std::optional<std::wstring> text_variable(const wchar_t* name) {
    std::wstring value(GetEnvironmentVariableW(name, nullptr, 0), L'\0');
    if (value.empty()) return std::nullopt;
    value.resize(GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
    if (value.empty() || !utf8::is_valid(narrow(value))) return std::nullopt;
    return value;
}

std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
    PWSTR folder = nullptr;
    std::optional<std::filesystem::path> found;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &folder))) found = std::filesystem::path(folder);
    CoTaskMemFree(folder);  // also when the call failed
    return found;
}

// By its full path in the system's Windows folder: for a bare name Windows would
// search this program's folder and the current folder first. Empty (nothing
// starts) when the system cannot say where that folder is.
std::string explorer() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemWindowsDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    return narrow((std::filesystem::path(folder) / L"explorer.exe").native());
}

}  // namespace

std::string shortcut_opener() { return explorer(); }
std::string folder_opener() { return explorer(); }

std::optional<std::filesystem::path> roaming_data_folder() {
    if (const auto appdata = text_variable(L"APPDATA")) return std::filesystem::path(*appdata);
    return known_folder(FOLDERID_RoamingAppData);
}

std::optional<std::filesystem::path> local_data_folder() { return known_folder(FOLDERID_LocalAppData); }

std::optional<std::filesystem::path> user_config_folder() { return roaming_data_folder(); }

}  // namespace zezo::platform
