// The serial seam on the Win32 API. libserialport, which the other platforms use,
// is not packaged for mingw-w64, and Windows offers everything the seam needs itself.
//
// Ports are listed through SetupAPI (the COM-port device interface), named by the
// device's PortName and described by its hardware IDs. A port is opened exclusively
// (share mode 0): a held port is refused with the system's own "Access is denied."
// Reads use an interval time-out, which returns shortly after bytes stop coming
// or after the total time-out without any; a device that vanished is told from a
// quiet one by asking for the line's status, which fails once the device is gone.

#include "platform/serial_port.h"

#include <windows.h>
#include <initguid.h>
#include <setupapi.h>

#include <algorithm>

#include "platform/serial_windows_rules.h"
#include "platform/wide_text.h"

namespace zezo::platform {

namespace {

// mingw's <ntddser.h> does not compile in user code; this is its value.
DEFINE_GUID(com_port_interface, 0x86E0D1E0, 0x8089, 0x11D0, 0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73);

// Once bytes are coming, a read returns when the line has been quiet this long.
constexpr DWORD read_interval_ms = 1;

std::string system_error_text(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length ? std::wstring(text, length) : L"System error " + std::to_wstring(code);
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return narrow(message);
}

DWORD to_windows_timeout(std::chrono::milliseconds timeout) {
    // 0 would mean "return at once" for reads and "no limit" for writes.
    return static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 1, MAXDWORD - 1));
}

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
        const DWORD wanted = status.cbInQue > 0 ? std::min<DWORD>(status.cbInQue, clamp_size(buffer.size()))
                                                : clamp_size(buffer.size());
        DWORD got = 0;
        if (!ReadFile(handle_, buffer.data(), wanted, &got, nullptr)) {
            const DWORD code = GetLastError();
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

    std::optional<std::string> write_all(std::string_view bytes) override {
        if (bytes.empty()) return std::nullopt;
        // One call: Windows stops a write short only when its time-out has run out.
        DWORD written = 0;
        if (!WriteFile(handle_, bytes.data(), clamp_size(bytes.size()), &written, nullptr))
            return system_error_text(GetLastError());
        if (written < bytes.size()) {
            return "Write timed out after " + std::to_string(timeout_.count()) + " ms (" + std::to_string(written) +
                   " of " + std::to_string(bytes.size()) + " bytes sent)";
        }
        return std::nullopt;
    }

private:
    static DWORD clamp_size(std::size_t size) { return static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD)); }

    static ReadResult failure(DWORD code) {
        return {ReadResult::Status::error, 0, static_cast<int>(code), system_error_text(code)};
    }

    HANDLE handle_;
    std::chrono::milliseconds timeout_;
};

// 115200 8N1; no flow control of any kind; DTR and RTS low. Empty on success, else
// the failure's text.
std::optional<std::string> configure(HANDLE handle, std::chrono::milliseconds timeout) {
    DCB settings{};
    settings.DCBlength = sizeof settings;
    if (!GetCommState(handle, &settings)) return system_error_text(GetLastError());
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
    if (!SetCommState(handle, &settings)) return system_error_text(GetLastError());

    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = read_interval_ms;
    timeouts.ReadTotalTimeoutConstant = to_windows_timeout(timeout);
    timeouts.WriteTotalTimeoutConstant = to_windows_timeout(timeout);
    if (!SetCommTimeouts(handle, &timeouts)) return system_error_text(GetLastError());
    return std::nullopt;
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
            listing.push_back(describe_windows_port(narrow(*name), narrow(enumerator.c_str()),
                                                    split_multi_text(device_property(devices, device, SPDRP_HARDWAREID))));
        }
        SetupDiDestroyDeviceInfoList(devices);
        return listing;
    }

    OpenResult open(const std::string& name, std::chrono::milliseconds timeout) override {
        // The device namespace reaches COM10 and above, which bare names do not.
        const std::wstring path = L"\\\\.\\" + widen(name);
        const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return {nullptr, system_error_text(GetLastError())};
        if (auto failure = configure(handle, timeout)) {
            CloseHandle(handle);
            return {nullptr, *failure};
        }
        return {std::make_unique<WindowsPort>(handle, timeout), {}};
    }
};

}  // namespace

SerialPorts& system_serial_ports() {
    static WindowsPorts ports;
    return ports;
}

}  // namespace zezo::platform
