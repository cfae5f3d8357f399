// The serial seam on the Win32 API. libserialport, which the other platforms use,
// is not packaged for mingw-w64, and Windows offers everything the seam needs itself.
//
// Ports are listed through SetupAPI (the COM-port device interface), named by the
// device's PortName and described by its hardware IDs. A port is opened exclusively
// (share mode 0): a held port is refused with the system's own "Access is denied."
// Reads use an interval time-out, which returns shortly after bytes stop coming
// or after the total time-out without any; a device that vanished is told from a
// quiet one by asking for the line's status, which fails once the device is gone.
// The handle is overlapped so that the listener can wait for the first byte of a line
// and for its wake-up at once.

#include "platform/serial_port.h"

#include <windows.h>
#include <initguid.h>
#include <setupapi.h>

#include <algorithm>

#include "platform/windows/serial_rules.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/error.h"

namespace zezo::platform {

namespace {

// mingw's <ntddser.h> does not compile in user code; this is its value.
DEFINE_GUID(com_port_interface, 0x86E0D1E0, 0x8089, 0x11D0, 0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73);

// Once bytes are coming, a read returns when the line has been quiet this long.
constexpr DWORD read_interval_ms = 1;

DWORD to_windows_timeout(std::chrono::milliseconds timeout) {
    // 0 would mean "return at once" for reads and "no limit" for writes.
    return static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 1, MAXDWORD - 1));
}

// One overlapped transfer's event, reused by every transfer on the port.
class Overlapped {
public:
    Overlapped() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Overlapped() { CloseHandle(event_); }
    Overlapped(const Overlapped&) = delete;
    Overlapped& operator=(const Overlapped&) = delete;

    bool valid() const { return event_ != nullptr; }
    HANDLE event() const { return event_; }
    OVERLAPPED* fresh() {
        overlapped_ = {};
        overlapped_.hEvent = event_;
        return &overlapped_;
    }
    OVERLAPPED* current() { return &overlapped_; }

private:
    HANDLE event_;
    OVERLAPPED overlapped_{};
};

class WindowsPort final : public SerialPort {
public:
    WindowsPort(HANDLE handle, std::chrono::milliseconds timeout) : handle_(handle), timeout_(timeout) {}
    ~WindowsPort() override { CloseHandle(handle_); }
    WindowsPort(const WindowsPort&) = delete;
    WindowsPort& operator=(const WindowsPort&) = delete;

    bool set_dtr(bool asserted) override { return EscapeCommFunction(handle_, asserted ? SETDTR : CLRDTR); }

    ReadResult read(std::span<char> buffer) override {
        // What is waiting already comes at once; only an empty line waits.
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(handle_, &errors, &status)) return failure(GetLastError());
        const DWORD wanted =
            status.cbInQue > 0 ? std::min<DWORD>(status.cbInQue, clamp_size(buffer.size())) : clamp_size(buffer.size());
        DWORD got = 0;
        if (const DWORD code =
                finish(ReadFile(handle_, buffer.data(), wanted, nullptr, transfer_.fresh()), transfer_, got)) {
            if (!is_windows_timeout_code(code)) return failure(code);
            got = 0;
        }
        if (got > 0) return {ReadResult::Status::data, got, 0, {}};
        // Nothing came: a quiet pad, or one that is gone, whose line status fails.
        if (!ClearCommError(handle_, &errors, &status)) return failure(GetLastError());
        DWORD modem = 0;
        if (!GetCommModemStatus(handle_, &modem)) return failure(GetLastError());
        return {};
    }

    bool wait_for_input(Wakeup& wakeup) override {
        // EV_RXCHAR reports bytes that arrive while the wait is pending; bytes already
        // waiting are looked for before and after starting it. Any failure ends the
        // wait: the read that follows reports it.
        if (bytes_waiting() != 0) return true;
        DWORD events = 0;
        if (WaitCommEvent(handle_, &events, line_event_.fresh())) return true;
        if (GetLastError() != ERROR_IO_PENDING) return true;
        if (bytes_waiting() != 0) {
            cancel_line_wait();
            return true;
        }
        const HANDLE watched[] = {line_event_.event(), static_cast<HANDLE>(wakeup.native_handle())};
        const DWORD woken = WaitForMultipleObjects(2, watched, FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0 + 1) {
            cancel_line_wait();
            return false;
        }
        DWORD ignored = 0;
        GetOverlappedResult(handle_, line_event_.current(), &ignored, TRUE);
        return true;
    }

    Result<void> write_all(std::string_view bytes) override {
        if (bytes.empty()) return {};
        // One call: Windows stops a write short only when its time-out has run out.
        DWORD written = 0;
        if (const DWORD code =
                finish(WriteFile(handle_, bytes.data(), clamp_size(bytes.size()), nullptr, transfer_.fresh()),
                       transfer_, written))
            return Failure{windows_error_text(code)};
        if (written < bytes.size()) {
            return Failure{"Write timed out after " + std::to_string(timeout_.count()) + " ms (" +
                           std::to_string(written) + " of " + std::to_string(bytes.size()) + " bytes sent)"};
        }
        return {};
    }

    // Both events exist; a port without them cannot wait and is not handed out.
    bool usable() const { return transfer_.valid() && line_event_.valid(); }

private:
    static DWORD clamp_size(std::size_t size) { return static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD)); }

    static ReadResult failure(DWORD code) {
        return {ReadResult::Status::error, 0, static_cast<int>(code), windows_error_text(code)};
    }

    // Waits for a started overlapped transfer; 0 on success, else the system's error.
    DWORD finish(BOOL started, Overlapped& transfer, DWORD& count) {
        count = 0;
        if (!started && GetLastError() != ERROR_IO_PENDING) return GetLastError();
        if (!GetOverlappedResult(handle_, transfer.current(), &count, TRUE)) return GetLastError();
        return 0;
    }

    // Not 0 when the line status cannot be read either: the read that follows reports it.
    DWORD bytes_waiting() {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(handle_, &errors, &status)) return 1;
        return status.cbInQue;
    }

    // Ends a pending WaitCommEvent and waits until the system has let go of it. A new
    // event mask ends it on Windows and under Wine, which does not cancel it.
    void cancel_line_wait() {
        if (!SetCommMask(handle_, EV_RXCHAR)) CancelIoEx(handle_, line_event_.current());
        DWORD ignored = 0;
        GetOverlappedResult(handle_, line_event_.current(), &ignored, TRUE);
    }

    HANDLE handle_;
    std::chrono::milliseconds timeout_;
    Overlapped transfer_;
    Overlapped line_event_;
};

// 115200 8N1; no flow control of any kind; DTR and RTS low. A failure is its text.
Result<void> configure(HANDLE handle, std::chrono::milliseconds timeout) {
    const auto failed = [] { return Failure{windows_error_text(GetLastError())}; };
    DCB settings{};
    settings.DCBlength = sizeof settings;
    if (!GetCommState(handle, &settings)) return failed();
    settings.BaudRate = CBR_115200;
    settings.ByteSize = 8;
    settings.Parity = NOPARITY;
    settings.StopBits = ONESTOPBIT;
    settings.fBinary = TRUE;
    settings.fParity = FALSE;
    settings.fOutxCtsFlow = FALSE;
    settings.fOutxDsrFlow = FALSE;
    settings.fDtrControl = DTR_CONTROL_DISABLE;
    settings.fDsrSensitivity = FALSE;
    settings.fOutX = FALSE;
    settings.fInX = FALSE;
    settings.fErrorChar = FALSE;
    settings.fNull = FALSE;
    settings.fRtsControl = RTS_CONTROL_DISABLE;
    settings.fAbortOnError = FALSE;
    if (!SetCommState(handle, &settings)) return failed();

    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = read_interval_ms;
    timeouts.ReadTotalTimeoutConstant = to_windows_timeout(timeout);
    timeouts.WriteTotalTimeoutConstant = to_windows_timeout(timeout);
    if (!SetCommTimeouts(handle, &timeouts)) return failed();
    if (!SetCommMask(handle, EV_RXCHAR)) return failed();
    return {};
}

// A text property of the device from the registry, or "" when it has none.
std::wstring device_property(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property) {
    DWORD size = 0;
    SetupDiGetDeviceRegistryPropertyW(devices, &device, property, nullptr, nullptr, 0, &size);
    if (size == 0) return {};
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    if (!SetupDiGetDeviceRegistryPropertyW(devices, &device, property, nullptr, reinterpret_cast<BYTE*>(value.data()),
                                           size, nullptr))
        return {};
    return value;
}

// The items of a REG_MULTI_SZ value.
std::vector<std::string> split_multi_text(const std::wstring& value) {
    std::vector<std::string> items;
    for (std::size_t start = 0; start < value.size();) {
        const std::size_t end = value.find(L'\0', start);
        if (end == start || end == std::wstring::npos) break;
        items.push_back(narrow(std::wstring_view(value).substr(start, end - start)));
        start = end + 1;
    }
    return items;
}

std::optional<std::wstring> port_name(HDEVINFO devices, SP_DEVINFO_DATA& device) {
    const HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) return std::nullopt;
    wchar_t name[256] = {};
    DWORD size = sizeof name - sizeof(wchar_t);
    DWORD type = 0;
    const LONG read = RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
    return std::wstring(name);
}

class WindowsPorts final : public SerialPorts {
public:
    std::optional<std::vector<PortInfo>> list() override {
        const HDEVINFO devices =
            SetupDiGetClassDevsW(&com_port_interface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (devices == INVALID_HANDLE_VALUE) return std::nullopt;
        std::vector<PortInfo> listing;
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
            const auto name = port_name(devices, device);
            if (!name) continue;
            const std::wstring enumerator = device_property(devices, device, SPDRP_ENUMERATOR_NAME);
            listing.push_back(
                describe_windows_port(narrow(*name), narrow(enumerator.c_str()),
                                      split_multi_text(device_property(devices, device, SPDRP_HARDWAREID))));
        }
        SetupDiDestroyDeviceInfoList(devices);
        return listing;
    }

    OpenedPort open(const std::string& name, std::chrono::milliseconds timeout) override {
        // The device namespace reaches COM10 and above, which bare names do not.
        const std::wstring path = L"\\\\.\\" + widen(name);
        const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_OVERLAPPED, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return Failure{refused(GetLastError())};
        if (auto configured = configure(handle, timeout); !configured) {
            CloseHandle(handle);
            OpenFailure failure;
            failure.reason = configured.error();
            return Failure{std::move(failure)};
        }
        auto port = std::make_unique<WindowsPort>(handle, timeout);
        if (!port->usable()) return Failure{refused(GetLastError())};
        return std::unique_ptr<SerialPort>(std::move(port));
    }

private:
    // A COM port is opened exclusively, so the system's "Access is denied." on a
    // present port means that another program holds it: busy, not a missing right.
    // Windows does not tell who holds it.
    static OpenFailure refused(DWORD code) {
        OpenFailure result;
        result.reason = windows_error_text(code);
        result.code = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION
                          ? std::make_error_code(std::errc::device_or_resource_busy)
                          : std::error_code(static_cast<int>(code), std::system_category());
        return result;
    }
};

}  // namespace

SerialPorts& system_serial_ports() {
    static WindowsPorts ports;
    return ports;
}

}  // namespace zezo::platform
