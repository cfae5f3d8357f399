// The claim is a named mutex in the session's namespace, which the system removes
// with the last process that holds it, so a crashed instance never leaves it behind.
// Later starts reach the holder through a named pipe that only this user may open,
// made as the name's first instance and owned by this user, and talk to it only once
// they have seen that owner.
// Windows has no exec: continue_as starts the next program with the mutex and the
// pipe's server end inherited (their values in an environment variable) and ends
// this process, so the claim never lapses and the pipe's name is never free for
// another to take; a start meanwhile finds the pipe busy and tries again.

#include "platform/single_instance.h"

#include "platform/own_environment.h"

#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "platform/windows/pipe_server.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/command_line.h"

namespace zezo::platform {

namespace {

using namespace std::chrono_literals;

constexpr const wchar_t* mutex_name = L"Local\\com.brenvik.zezo";
constexpr const wchar_t* handover_variable = L"BRENVIK_ZEZO_INSTANCE";
constexpr const wchar_t* carried_variable = L"BRENVIK_ZEZO_CARRIED";
constexpr std::string_view show_request = "show\n";
constexpr std::string_view run_request = "run\n";
constexpr std::string_view show_answer = "ok\n";
// How long a start keeps trying to reach an instance that holds the mutex but does not
// listen yet (it is starting).
constexpr auto reach_limit = 5s;
constexpr auto reach_retry = 20ms;
constexpr DWORD request_limit_ms = 1000;
// How long a start waits for the holder's answer; it gives up on a request after request_limit_ms.
constexpr DWORD answer_limit_ms = 2000;
// "command <bytes>\n" and that many bytes: a command line's request.
constexpr std::string_view command_request = "command ";
constexpr std::size_t command_request_limit = 8 * 1024 * 1024;
// How long each side of a command waits for the other's next part.
constexpr DWORD command_answer_limit_ms = std::chrono::milliseconds(command_answer_limit).count();

// Pipes are machine-wide: the session's number keeps sessions apart, as the mutex's
// namespace does.
std::wstring pipe_name() {
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return L"\\\\.\\pipe\\com.brenvik.zezo." + std::to_wstring(session);
}

// Opens the client's end of the pipe, when it is this user's: whoever made a pipe of
// that name first (another user may) hears nothing from us. Only an identification
// of us goes to the server, which cannot act as us.
HANDLE open_own_pipe(const std::wstring& name) {
    const HANDLE pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (pipe == INVALID_HANDLE_VALUE || pipe_owned_by(pipe, this_process_user())) return pipe;
    CloseHandle(pipe);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
}

using Deadline = std::chrono::steady_clock::time_point;

// What is left of `deadline`, in milliseconds for a wait; 0 once it has passed.
DWORD left_of(Deadline deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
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

// Reads from `pipe` until `bytes` holds `size` of them, by `deadline`.
bool read_up_to(HANDLE pipe, OVERLAPPED& overlapped, std::string& bytes, std::size_t size, Deadline deadline) {
    while (bytes.size() < size) {
        char buffer[4096];
        DWORD got = 0;
        const auto wanted = static_cast<DWORD>(std::min(sizeof buffer, size - bytes.size()));
        if (!finished(pipe, overlapped, ReadFile(pipe, buffer, wanted, nullptr, &overlapped), left_of(deadline), got) ||
            got == 0)
            return false;
        bytes.append(buffer, got);
    }
    return true;
}

bool write_all(HANDLE pipe, OVERLAPPED& overlapped, std::string_view bytes, DWORD limit_ms) {
    DWORD sent = 0;
    return finished(pipe, overlapped,
                    WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &overlapped), limit_ms,
                    sent) &&
           sent == bytes.size();
}

// The size a command's first line announces ("command 123\n" after `start`), or nothing.
std::optional<std::size_t> command_size(HANDLE pipe, OVERLAPPED& overlapped, std::string& bytes, Deadline deadline) {
    while (bytes.find('\n') == std::string::npos && bytes.size() < 32)
        if (!read_up_to(pipe, overlapped, bytes, bytes.size() + 1, deadline)) return std::nullopt;
    const auto feed = bytes.find('\n');
    if (feed == std::string::npos) return std::nullopt;
    const std::string digits = bytes.substr(command_request.size(), feed - command_request.size());
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const auto size = static_cast<std::size_t>(std::stoul(digits));
    if (size > command_request_limit) return std::nullopt;
    bytes.erase(0, feed + 1);
    return size;
}

// Runs a command line's request on a thread of its own, the answer's lines going to
// the pipe, until it ends or `stop` is set; an instance that stops serving leaves it. A
// read kept pending on the pipe ends when the asker closes its end (or writes):
// the request's `asker_left` is then asked for.
void run_command(HANDLE pipe, HANDLE stop, std::string request, const CommandRequestHandler& command) {
    const auto ended = std::shared_ptr<void>(CreateEventW(nullptr, TRUE, FALSE, nullptr), CloseHandle);
    if (!ended.get()) return;
    const auto asker_left = std::make_shared<std::stop_source>();
    std::thread([pipe, ended, asker_left, request = std::move(request), command] {
        OVERLAPPED overlapped{};
        overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (overlapped.hEvent) {
            command(
                request,
                [&](std::string_view line) {
                    return write_all(pipe, overlapped, std::string(line) + "\n", command_answer_limit_ms);
                },
                asker_left->get_token());
            FlushFileBuffers(pipe);  // the asker has read it all before the pipe is disconnected
            CloseHandle(overlapped.hEvent);
        }
        SetEvent(ended.get());
    }).detach();
    OVERLAPPED watch{};
    watch.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    char byte = 0;
    const bool watching =
        watch.hEvent && (ReadFile(pipe, &byte, 1, nullptr, &watch) || GetLastError() == ERROR_IO_PENDING);
    const HANDLE events[] = {ended.get(), stop, watch.hEvent};
    if (watching && WaitForMultipleObjects(3, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 2) {
        asker_left->request_stop();
        WaitForMultipleObjects(2, events, FALSE, INFINITE);
    } else if (!watching) {
        WaitForMultipleObjects(2, events, FALSE, INFINITE);
    }
    if (watch.hEvent) {
        DWORD ignored = 0;
        CancelIoEx(pipe, &watch);
        GetOverlappedResult(pipe, &watch, &ignored, TRUE);
        CloseHandle(watch.hEvent);
    }
}

// Answers one start, or one command line, that connected to `pipe`. Each has one
// deadline for its request, however slowly the bytes come: a start and a command's
// first line a second, a command's text as long as its answer may take (this
// serves one request at a time, and an upload's text may be long).
void answer(HANDLE pipe, OVERLAPPED& overlapped, HANDLE stop, const std::function<void(const std::string&)>& show,
            const CommandRequestHandler& command) {
    const auto connected = std::chrono::steady_clock::now();
    const auto request_deadline = connected + std::chrono::milliseconds(request_limit_ms);
    char request[16];
    DWORD got = 0;
    if (!finished(pipe, overlapped, ReadFile(pipe, request, sizeof request, nullptr, &overlapped),
                  left_of(request_deadline), got))
        return;
    const std::string_view text(request, got);
    if (text.starts_with(command_request) && command) {
        std::string bytes(text);
        const auto size = command_size(pipe, overlapped, bytes, request_deadline);
        const auto text_deadline = connected + std::chrono::milliseconds(command_answer_limit_ms);
        if (size && read_up_to(pipe, overlapped, bytes, *size, text_deadline))
            run_command(pipe, stop, std::move(bytes), command);
        return;
    }
    if (text != show_request && text != run_request) return;
    DWORD sent = 0;
    finished(pipe, overlapped,
             WriteFile(pipe, show_answer.data(), static_cast<DWORD>(show_answer.size()), nullptr, &overlapped),
             request_limit_ms, sent);
    if (text == show_request) show({});  // Windows has no startup tokens
}

// Asks the instance that serves the pipe. True once it was reached. A server that never
// answers is not waited for long.
bool ask(std::string_view request) {
    const std::wstring name = pipe_name();
    const HANDLE pipe = open_own_pipe(name);
    if (pipe == INVALID_HANDLE_VALUE) {
        // Busy with another start: give it a moment before the caller tries again.
        if (GetLastError() == ERROR_PIPE_BUSY) WaitNamedPipeW(name.c_str(), 100);
        return false;
    }
    // The user started us, so we may bring a window to the front: the running instance
    // may too, for the window it shows (else Windows only flashes its taskbar button).
    ULONG server = 0;
    if (request == show_request && GetNamedPipeServerProcessId(pipe, &server)) AllowSetForegroundWindow(server);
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
    const auto descriptor_text = own_pipe_security();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!descriptor_text || !ConvertStringSecurityDescriptorToSecurityDescriptorW(
                                descriptor_text->c_str(), SDDL_REVISION_1, &descriptor, nullptr))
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
void serve_pipe(HANDLE pipe, HANDLE stop, const std::function<void(const std::string&)>& show,
                const CommandRequestHandler& command) {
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
            answer(pipe, overlapped, stop, show, command);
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

// What the program before handed on with the claim: a section of the paging file
// holding its length (8 bytes) and then its bytes. The handle and the variable go.
std::string inherited_carried() {
    wchar_t value[64];
    const DWORD length = GetEnvironmentVariableW(carried_variable, value, 64);
    if (length == 0 || length >= 64) return {};
    SetEnvironmentVariableW(carried_variable, nullptr);
    const HANDLE section = handle_from(value);
    if (!section) return {};
    std::string carried;
    if (const auto* view = static_cast<const char*>(MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0))) {
        MEMORY_BASIC_INFORMATION region{};
        std::uint64_t size = 0;
        if (VirtualQuery(view, &region, sizeof region) && region.RegionSize >= sizeof size) {
            std::memcpy(&size, view, sizeof size);
            if (size <= region.RegionSize - sizeof size) carried.assign(view + sizeof size, size);
        }
        UnmapViewOfFile(view);
    }
    CloseHandle(section);
    return carried;
}

// An inheritable section holding `carried` for the next program; null when none can be made.
HANDLE carried_section(std::string_view carried) {
    const std::uint64_t size = carried.size();
    const std::uint64_t total = size + sizeof size;
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, &inherited, PAGE_READWRITE,
                                              static_cast<DWORD>(total >> 32), static_cast<DWORD>(total), nullptr);
    if (!section) return nullptr;
    auto* view = static_cast<char*>(MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 0));
    if (!view) {
        CloseHandle(section);
        return nullptr;
    }
    std::memcpy(view, &size, sizeof size);
    std::memcpy(view + sizeof size, carried.data(), carried.size());
    UnmapViewOfFile(view);
    return section;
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
    if (const auto inherited = inherited_claim()) {
        std::unique_ptr<SingleInstance> instance(new SingleInstance(inherited->first, inherited->second));
        instance->carried_ = inherited_carried();
        return instance;
    }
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

void SingleInstance::serve(std::function<void(const std::string&)> show, CommandRequestHandler command) {
    if (!mutex_) return;
    if (!pipe_) pipe_ = make_pipe();
    if (!stop_) stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!pipe_ || !stop_) return;
    show_ = std::move(show);
    command_ = std::move(command);
    start_serving();
}

void SingleInstance::start_serving() {
    ResetEvent(stop_);
    server_ = std::thread(
        [pipe = pipe_, stop = stop_, show = show_, command = command_] { serve_pipe(pipe, stop, show, command); });
}

void SingleInstance::stop_serving() {
    if (!server_.joinable()) return;
    SetEvent(stop_);
    server_.join();
}

void SingleInstance::continue_as(const std::string& program, const std::vector<std::string>& arguments,
                                 std::string_view carried, const std::string&) {
    // A start that reaches us from now on waits for the next program to answer it.
    const bool was_serving = server_.joinable();
    stop_serving();
    // Not served yet (a start straight to the background): the pipe is made now, so
    // that the next program has the whole claim.
    if (mutex_ && !pipe_) pipe_ = make_pipe();
    std::vector<HANDLE> handed_on;
    for (const HANDLE handle : {mutex_, pipe_}) {
        if (handle && SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
            handed_on.push_back(handle);
    }
    if (handed_on.size() == 2) {
        const auto number = [](HANDLE handle) { return std::to_wstring(reinterpret_cast<std::uintptr_t>(handle)); };
        SetEnvironmentVariableW(handover_variable, (number(mutex_) + L":" + number(pipe_)).c_str());
    }
    const bool claim_handed_on = handed_on.size() == 2;
    const HANDLE section = claim_handed_on && !carried.empty() ? carried_section(carried) : nullptr;
    if (section) {
        handed_on.push_back(section);
        SetEnvironmentVariableW(carried_variable, std::to_wstring(reinterpret_cast<std::uintptr_t>(section)).c_str());
    }
    // A process that ends at once: nothing of it runs after the next program has started.
    if (start_with_handles(program, arguments, handed_on)) TerminateProcess(GetCurrentProcess(), EXIT_SUCCESS);

    SetEnvironmentVariableW(handover_variable, nullptr);
    SetEnvironmentVariableW(carried_variable, nullptr);
    if (section) {
        handed_on.pop_back();
        CloseHandle(section);
    }
    for (const HANDLE handle : handed_on) SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
    if (was_serving) start_serving();
}

AskEnd SingleInstance::ask_running_instance(std::string_view request,
                                            const std::function<void(std::string_view line)>& on_line, OnInterrupt) {
    const std::wstring name = pipe_name();
    const auto deadline = std::chrono::steady_clock::now() + reach_limit;
    HANDLE pipe = INVALID_HANDLE_VALUE;
    for (;;) {
        pipe = open_own_pipe(name);
        if (pipe != INVALID_HANDLE_VALUE) break;
        // Busy with a start or another command line: wait for our turn. Any other
        // failure: no instance serves the pipe.
        if (GetLastError() != ERROR_PIPE_BUSY || std::chrono::steady_clock::now() > deadline)
            return AskEnd::unreachable;
        WaitNamedPipeW(name.c_str(), 100);
    }
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto end = AskEnd::unreachable;
    if (overlapped.hEvent &&
        write_all(pipe, overlapped, std::string(command_request) + std::to_string(request.size()) + "\n",
                  answer_limit_ms) &&
        write_all(pipe, overlapped, request, command_answer_limit_ms)) {
        end = AskEnd::closed;
        std::string pending;
        for (;;) {
            char buffer[4096];
            DWORD got = 0;
            if (!finished(pipe, overlapped, ReadFile(pipe, buffer, sizeof buffer, nullptr, &overlapped),
                          command_answer_limit_ms, got) ||
                got == 0) {
                // Closing our end withdraws what has not begun.
                if (GetLastError() == ERROR_OPERATION_ABORTED) end = AskEnd::gave_up;
                break;
            }
            pending.append(buffer, got);
            for (std::size_t feed; (feed = pending.find('\n')) != std::string::npos; pending.erase(0, feed + 1))
                on_line(std::string_view(pending).substr(0, feed));
        }
    }
    if (overlapped.hEvent) CloseHandle(overlapped.hEvent);
    CloseHandle(pipe);
    return end;
}

}  // namespace zezo::platform
