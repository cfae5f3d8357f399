// The claim is a named mutex in the session's namespace, which the system removes
// with the last process that holds it, so a crashed copy never leaves it behind.
// Later starts reach the holder through a named pipe that only this user may open.
// Windows has no exec: the background program is not built here, and continue_as
// leaves the caller as it was.

#include "platform/single_instance.h"

#include <windows.h>
#include <sddl.h>

#include <chrono>
#include <optional>
#include <string_view>
#include <thread>

namespace zezo::platform {

namespace {

using namespace std::chrono_literals;

constexpr const wchar_t* mutex_name = L"Local\\com.brenvik.zezo";
constexpr std::string_view show_request = "show\n";
constexpr std::string_view run_request = "run\n";
constexpr std::string_view show_answer = "ok\n";
// How long a start keeps trying to reach a copy that holds the mutex but does not
// listen yet (it is starting).
constexpr auto reach_limit = 5s;
constexpr auto reach_retry = 20ms;
constexpr DWORD request_limit_ms = 1000;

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

// Asks the copy that serves the pipe. True once it was reached.
bool ask(std::string_view request) {
    const std::wstring name = pipe_name();
    const HANDLE pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        // Busy with another start: give it a moment before the caller tries again.
        if (GetLastError() == ERROR_PIPE_BUSY) WaitNamedPipeW(name.c_str(), 100);
        return false;
    }
    DWORD sent = 0;
    const bool reached = WriteFile(pipe, request.data(), static_cast<DWORD>(request.size()), &sent, nullptr) &&
                         sent == request.size();
    if (reached) {
        // Wait for the answer (or the end of the connection), so the request is not
        // cut off; the holder gives up on a request after a second.
        char reply[8];
        DWORD got = 0;
        ReadFile(pipe, reply, sizeof reply, &got, nullptr);
    }
    CloseHandle(pipe);
    return reached;
}

}  // namespace

std::unique_ptr<SingleInstance> SingleInstance::claim(StartRequest request) {
    const auto deadline = std::chrono::steady_clock::now() + reach_limit;
    for (;;) {
        const HANDLE mutex = CreateMutexW(nullptr, FALSE, mutex_name);
        if (!mutex) return std::unique_ptr<SingleInstance>(new SingleInstance(nullptr));
        if (GetLastError() != ERROR_ALREADY_EXISTS) return std::unique_ptr<SingleInstance>(new SingleInstance(mutex));
        CloseHandle(mutex);
        // Held: the holder serves the pipe, or is about to. Once it has been told, we are done.
        if (ask(request == StartRequest::keep_running ? run_request : show_request) ||
            std::chrono::steady_clock::now() > deadline)
            return nullptr;
        std::this_thread::sleep_for(reach_retry);
    }
}

SingleInstance::~SingleInstance() {
    if (mutex_) CloseHandle(mutex_);
}

void SingleInstance::serve(std::function<void()> show) {
    if (!mutex_) return;
    const auto descriptor_text = own_user_only();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!descriptor_text || !ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptor_text->c_str(),
                                                                                 SDDL_REVISION_1, &descriptor, nullptr))
        return;
    SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
    // The first instance of the name, or none: a pipe of that name made by someone
    // else is never served in our place.
    const std::wstring name = pipe_name();
    const HANDLE pipe = CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 64, 64, 0, &security);
    LocalFree(descriptor);
    if (pipe == INVALID_HANDLE_VALUE) return;
    std::thread([pipe, show = std::move(show)] {
        OVERLAPPED overlapped{};
        overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!overlapped.hEvent) return;
        for (;;) {
            const BOOL connected = ConnectNamedPipe(pipe, &overlapped);
            const DWORD error = connected ? ERROR_SUCCESS : GetLastError();
            DWORD ignored = 0;
            if (connected || error == ERROR_PIPE_CONNECTED ||
                (error == ERROR_IO_PENDING && GetOverlappedResult(pipe, &overlapped, &ignored, TRUE))) {
                answer(pipe, overlapped, show);
            } else if (error != ERROR_IO_PENDING && error != ERROR_NO_DATA) {
                return;  // the pipe itself failed; later starts then end without being answered
            }
            DisconnectNamedPipe(pipe);
        }
    }).detach();
}

// The process ends as soon as its window has closed (it cannot become another
// program here), and a start the pipe answered meanwhile is not served.
void SingleInstance::stop_serving() {}

void SingleInstance::continue_as(const std::string&, const std::vector<std::string>&) {}

}  // namespace zezo::platform
