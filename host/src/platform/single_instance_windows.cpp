// The claim is a named mutex in the session's namespace, which the system removes
// with the last process that holds it, so a crashed copy never leaves it behind.
// Later starts reach the holder through a named pipe that only this user may open.
// Windows has no exec: continue_as starts the next program with the mutex and the
// pipe's server end inherited (their values in an environment variable) and ends
// this process, so the claim never lapses and the pipe's name is never free for
// another to take; a start meanwhile finds the pipe busy and tries again.

#include "platform/single_instance.h"

#include "platform/own_environment.h"

#include <windows.h>
#include <sddl.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/wide_text.h"
#include "platform/windows_command_line.h"

namespace zezo::platform {

namespace {

using namespace std::chrono_literals;

constexpr const wchar_t* mutex_name = L"Local\\com.brenvik.zezo";
constexpr const wchar_t* handover_variable = L"BRENVIK_ZEZO_INSTANCE";
constexpr std::string_view show_request = "show\n";
constexpr std::string_view run_request = "run\n";
constexpr std::string_view show_answer = "ok\n";
// How long a start keeps trying to reach a copy that holds the mutex but does not
// listen yet (it is starting).
constexpr auto reach_limit = 5s;
constexpr auto reach_retry = 20ms;
constexpr DWORD request_limit_ms = 1000;
// How long a start waits for the holder's answer; it gives up on a request after request_limit_ms.
constexpr DWORD answer_limit_ms = 2000;

// Pipes are machine-wide: the session's number keeps sessions apart, as the mutex's
// namespace does.
std::wstring pipe_name() {
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return L"\\\\.\\pipe\\com.brenvik.zezo." + std::to_wstring(session);
}

// "D:P(A;;GA;;;<this user's SID>)": no one but this user may open the pipe.
std::optional<std::wstring> own_user_only() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::nullopt;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::optional<std::wstring> descriptor;
    std::string buffer(size, '\0');
    wchar_t* sid = nullptr;
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
        descriptor = L"D:P(A;;GA;;;" + std::wstring(sid) + L")";
        LocalFree(sid);
    }
    CloseHandle(token);
    return descriptor;
}

// Waits up to `limit_ms` for an overlapped transfer on `handle`; gives it up after.
bool finished(HANDLE handle, OVERLAPPED& overlapped, BOOL started, DWORD limit_ms, DWORD& count) {
    count = 0;
    if (!started && GetLastError() != ERROR_IO_PENDING) return false;
    if (WaitForSingleObject(overlapped.hEvent, limit_ms) != WAIT_OBJECT_0) {
        CancelIoEx(handle, &overlapped);
        GetOverlappedResult(handle, &overlapped, &count, TRUE);
        return false;
    }
    return GetOverlappedResult(handle, &overlapped, &count, FALSE);
}

// Answers one start that connected to `pipe`.
void answer(HANDLE pipe, OVERLAPPED& overlapped, const std::function<void()>& show) {
    char request[16];
    DWORD got = 0;
    if (!finished(pipe, overlapped, ReadFile(pipe, request, sizeof request, nullptr, &overlapped), request_limit_ms,
                  got))
        return;
    const std::string_view text(request, got);
    if (text != show_request && text != run_request) return;
    DWORD sent = 0;
    finished(pipe, overlapped,
             WriteFile(pipe, show_answer.data(), static_cast<DWORD>(show_answer.size()), nullptr, &overlapped),
             request_limit_ms, sent);
    if (text == show_request) show();
}

// Asks the copy that serves the pipe. True once it was reached. Only an
// identification of us goes to the pipe's server (whoever made the pipe cannot act
// as us), and a server that never answers is not waited for long.
bool ask(std::string_view request) {
    const std::wstring name = pipe_name();
    const HANDLE pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        // Busy with another start: give it a moment before the caller tries again.
        if (GetLastError() == ERROR_PIPE_BUSY) WaitNamedPipeW(name.c_str(), 100);
        return false;
    }
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool reached = false;
    if (overlapped.hEvent) {
        DWORD sent = 0;
        reached = finished(pipe, overlapped,
                           WriteFile(pipe, request.data(), static_cast<DWORD>(request.size()), nullptr, &overlapped),
                           answer_limit_ms, sent) &&
                  sent == request.size();
        if (reached) {
            // Wait for the answer (or the end of the connection), so the request is not cut off.
            char reply[8];
            DWORD got = 0;
            finished(pipe, overlapped, ReadFile(pipe, reply, sizeof reply, nullptr, &overlapped), answer_limit_ms, got);
        }
        CloseHandle(overlapped.hEvent);
    }
    CloseHandle(pipe);
    return reached;
}

// Makes the pipe's server end, the first instance of the name, or nothing: a pipe
// of that name made by someone else is never served in our place.
HANDLE make_pipe() {
    const auto descriptor_text = own_user_only();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!descriptor_text || !ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptor_text->c_str(),
                                                                                 SDDL_REVISION_1, &descriptor, nullptr))
        return nullptr;
    SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
    const std::wstring name = pipe_name();
    const HANDLE pipe = CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 64, 64, 0, &security);
    LocalFree(descriptor);
    return pipe == INVALID_HANDLE_VALUE ? nullptr : pipe;
}

// Answers starts on `pipe` until `stop` is set.
void serve_pipe(HANDLE pipe, HANDLE stop, const std::function<void()>& show) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!overlapped.hEvent) return;
    while (WaitForSingleObject(stop, 0) != WAIT_OBJECT_0) {
        BOOL connected = ConnectNamedPipe(pipe, &overlapped);
        DWORD error = connected ? ERROR_SUCCESS : GetLastError();
        if (error == ERROR_IO_PENDING) {
            const HANDLE events[] = {overlapped.hEvent, stop};
            DWORD ignored = 0;
            if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) {
                CancelIoEx(pipe, &overlapped);
                GetOverlappedResult(pipe, &overlapped, &ignored, TRUE);
                break;
            }
            connected = GetOverlappedResult(pipe, &overlapped, &ignored, FALSE);
            error = connected ? ERROR_SUCCESS : GetLastError();
        }
        if (connected || error == ERROR_PIPE_CONNECTED) {
            answer(pipe, overlapped, show);
        } else if (error != ERROR_NO_DATA) {
            break;  // the pipe itself failed; later starts then end without being answered
        }
        DisconnectNamedPipe(pipe);
    }
    CloseHandle(overlapped.hEvent);
}

HANDLE handle_from(const wchar_t* text) {
    wchar_t* end = nullptr;
    const auto value = std::wcstoull(text, &end, 10);
    return end != text ? reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value)) : nullptr;
}

// The claim handed on by the program this process was started as the next of; the
// variable goes, so that nothing started from here sees it.
std::optional<std::pair<HANDLE, HANDLE>> inherited_claim() {
    wchar_t value[64];
    const DWORD length = GetEnvironmentVariableW(handover_variable, value, 64);
    if (length == 0 || length >= 64) return std::nullopt;
    SetEnvironmentVariableW(handover_variable, nullptr);
    const wchar_t* separator = wcschr(value, L':');
    if (!separator) return std::nullopt;
    const HANDLE mutex = handle_from(value);
    const HANDLE pipe = handle_from(separator + 1);
    // Still a pipe's server end, as the variable says: the claim came with it.
    DWORD flags = 0;
    DWORD ignored = 0;
    if (!mutex || !pipe || !GetHandleInformation(mutex, &ignored) ||
        !GetNamedPipeInfo(pipe, &flags, nullptr, nullptr, nullptr) || !(flags & PIPE_SERVER_END))
        return std::nullopt;
    SetHandleInformation(mutex, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(pipe, HANDLE_FLAG_INHERIT, 0);
    return std::pair{mutex, pipe};
}

// Starts `program` (a full path, never searched for) with exactly `handles` inherited.
bool start_with_handles(const std::string& program, const std::vector<std::string>& arguments,
                        std::vector<HANDLE> handles) {
    const auto line = windows_command_line(program, arguments);
    if (!line) return false;
    std::wstring command_line = widen(*line);
    const std::wstring application = widen(program);
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::string attributes(size, '\0');
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return false;
    bool started = false;
    if (handles.empty() || UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                                     handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
        STARTUPINFOEXW startup{};
        startup.StartupInfo.cb = sizeof startup;
        startup.lpAttributeList = list;
        PROCESS_INFORMATION process{};
        std::wstring environment = environment_block_for_programs();
        started = CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, !handles.empty(),
                                 EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | CREATE_DEFAULT_ERROR_MODE,
                                 environment.data(), nullptr, &startup.StartupInfo, &process);
        if (started) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }
    DeleteProcThreadAttributeList(list);
    return started;
}

}  // namespace

std::unique_ptr<SingleInstance> SingleInstance::claim(StartRequest request) {
    if (const auto inherited = inherited_claim())
        return std::unique_ptr<SingleInstance>(new SingleInstance(inherited->first, inherited->second));
    const auto deadline = std::chrono::steady_clock::now() + reach_limit;
    for (;;) {
        const HANDLE mutex = CreateMutexW(nullptr, FALSE, mutex_name);
        if (!mutex) return std::unique_ptr<SingleInstance>(new SingleInstance(nullptr, nullptr));
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return std::unique_ptr<SingleInstance>(new SingleInstance(mutex, nullptr));
        CloseHandle(mutex);
        // Held: the holder serves the pipe, or is about to. Once it has been told, we are done.
        if (ask(request == StartRequest::keep_running ? run_request : show_request) ||
            std::chrono::steady_clock::now() > deadline)
            return nullptr;
        std::this_thread::sleep_for(reach_retry);
    }
}

SingleInstance::~SingleInstance() {
    stop_serving();
    if (stop_) CloseHandle(stop_);
    if (pipe_) CloseHandle(pipe_);
    if (mutex_) CloseHandle(mutex_);
}

void SingleInstance::serve(std::function<void()> show) {
    if (!mutex_) return;
    if (!pipe_) pipe_ = make_pipe();
    if (!stop_) stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!pipe_ || !stop_) return;
    show_ = std::move(show);
    start_serving();
}

void SingleInstance::start_serving() {
    ResetEvent(stop_);
    server_ = std::thread([pipe = pipe_, stop = stop_, show = show_] { serve_pipe(pipe, stop, show); });
}

void SingleInstance::stop_serving() {
    if (!server_.joinable()) return;
    SetEvent(stop_);
    server_.join();
}

void SingleInstance::continue_as(const std::string& program, const std::vector<std::string>& arguments) {
    // A start that reaches us from now on waits for the next program to answer it.
    const bool was_serving = server_.joinable();
    stop_serving();
    // Not served yet (a start straight to the background): the pipe is made now, so
    // that the next program has the whole claim.
    if (mutex_ && !pipe_) pipe_ = make_pipe();
    std::vector<HANDLE> handed_on;
    for (const HANDLE handle : {mutex_, pipe_}) {
        if (handle && SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) handed_on.push_back(handle);
    }
    if (handed_on.size() == 2) {
        const auto number = [](HANDLE handle) { return std::to_wstring(reinterpret_cast<std::uintptr_t>(handle)); };
        SetEnvironmentVariableW(handover_variable, (number(mutex_) + L":" + number(pipe_)).c_str());
    }
    // A process that ends at once: nothing of it runs after the next program has started.
    if (start_with_handles(program, arguments, handed_on)) TerminateProcess(GetCurrentProcess(), EXIT_SUCCESS);

    SetEnvironmentVariableW(handover_variable, nullptr);
    for (const HANDLE handle : handed_on) SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
    if (was_serving) start_serving();
}

}  // namespace zezo::platform
