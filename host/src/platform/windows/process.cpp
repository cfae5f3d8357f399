#include "platform/process.h"

#include "platform/own_environment.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/windows/wide_text.h"
#include "platform/windows/command_line.h"
#include "platform/windows/error.h"

namespace zezo::platform {

namespace {

// A program that asks to run as administrator; mingw's headers lack the name.
constexpr DWORD elevation_required = 740;

StartFailure::Kind failure_kind(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_DIRECTORY: return StartFailure::Kind::not_found;
    case ERROR_ACCESS_DENIED:
    case elevation_required: return StartFailure::Kind::not_allowed;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
    case ERROR_EXE_MARKED_INVALID:
    case ERROR_INVALID_EXE_SIGNATURE: return StartFailure::Kind::not_a_program;
    default: return StartFailure::Kind::other;
    }
}

}  // namespace

Started start_detached(const std::string& program, const std::vector<std::string>& arguments) {
    const auto line = windows_command_line(program, arguments);
    if (!line)
        return Failure{StartFailure{StartFailure::Kind::not_found, "The program's name cannot be given to Windows."}};
    std::wstring command_line = widen(*line);  // CreateProcessW may write into it

    // No application name: Windows finds the program as a command line's first word,
    // with ".exe" added and PATH searched. No handle is inherited, and the program
    // gets a process group of its own, so the host's console events never reach it.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    std::wstring environment = environment_block_for_programs();
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE,
                        CREATE_NEW_PROCESS_GROUP | CREATE_DEFAULT_ERROR_MODE | CREATE_UNICODE_ENVIRONMENT,
                        environment.data(), nullptr, &startup, &started)) {
        const DWORD error = GetLastError();
        return Failure{StartFailure{failure_kind(error), windows_error_text(error)}};
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return static_cast<std::int64_t>(started.dwProcessId);
}

std::vector<std::string> program_arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return {argv + 1, argv + argc};
    std::vector<std::string> arguments;
    arguments.reserve(count);
    for (int index = 1; index < count; ++index) arguments.push_back(narrow(wide[index]));
    LocalFree(wide);
    return arguments;
}

std::optional<std::filesystem::path> current_executable() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return std::nullopt;
        if (length < path.size()) {
            path.resize(length);
            return std::filesystem::path(path);
        }
        path.resize(path.size() * 2);  // cut short: a long path
    }
}

std::optional<std::filesystem::path> installed_beside(const std::string& name) {
    const auto executable = current_executable();
    if (!executable) return std::nullopt;
    return executable->parent_path() / widen(name + ".exe");
}

std::string sibling_program(const std::string& name) {
    const auto path = installed_beside(name);
    return path ? narrow(path->native()) : name;
}

}  // namespace zezo::platform
