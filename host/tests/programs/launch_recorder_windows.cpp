// Test stand-in for a program started on Windows: writes to the file named by
// ZEZO_LAUNCH_RECORD its working directory, then each argument as Windows' own
// parser splits its command line; every item in UTF-8 and ended by a NUL byte. The
// file appears whole (written aside, then renamed). First it signals the event
// whose handle value ZEZO_INHERITABLE_HANDLE gives, which reaches the test's
// event only if the handle was inherited.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring variable(const wchar_t* name) {
    std::wstring value(GetEnvironmentVariableW(name, nullptr, 0), L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
    return value;
}

}  // namespace

int wmain() {
    const std::wstring record = variable(L"ZEZO_LAUNCH_RECORD");
    if (record.empty()) return 2;

    wchar_t directory[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, directory);
    std::string text = utf8(directory) + '\0';

    if (const auto value = std::wcstoull(variable(L"ZEZO_INHERITABLE_HANDLE").c_str(), nullptr, 10))
        SetEvent(reinterpret_cast<HANDLE>(value));

    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; i < count; ++i) text += utf8(arguments[i]) + '\0';
    LocalFree(arguments);

    const std::wstring partial = record + L".partial";
    const HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    const bool whole =
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
    CloseHandle(file);
    return whole && MoveFileExW(partial.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
