// Login items on Windows: the value "Brenvik Zezo" under
// HKCU\Software\Microsoft\Windows\CurrentVersion\Run, a command line.

#include "platform/login_item.h"

#include <windows.h>

#include "i18n/translation.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/command_line.h"
#include "window_arguments.h"

namespace zezo::platform {

namespace {

constexpr const wchar_t* run_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* value_name = L"Brenvik Zezo";

// `message` says what failed, with the system's {code}.
std::string registry_failure(std::string_view message, LSTATUS code) {
    return format(message, {{"code", std::to_string(code)}});
}

// Asks the registry twice, first for the size and then for the text. Every failure gives nullopt,
// so a missing value and an unreadable one look the same to enable(), which then writes the entry.
std::optional<std::wstring> current_value() {
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, run_key, value_name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    // The size is in bytes and leaves room for the terminating null: 22 bytes make 11 wchar_t.
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, run_key, value_name, RRF_RT_REG_SZ, nullptr, value.data(), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    // Cuts at the first null. With the terminator left in, the comparison in enable() would never
    // find the two texts equal.
    value.resize(wcsnlen(value.c_str(), value.size()));
    return value;
}

class RunKeyLoginItem final : public LoginItem {
public:
    Result<void> enable(const std::filesystem::path& executable) override {
        const auto line = windows_command_line(narrow(executable.native()), {std::string(background_argument)});
        if (!line)
            return Failure{
                format(_("cannot name {program} in a command line"), {{"program", narrow(executable.native())}})};
        const std::wstring wanted = widen(*line);
        // An empty optional never equals a string, so only an identical entry skips the write.
        if (current_value() == wanted) return {};
        // REG_SZ data is counted in bytes with its terminating null, hence the one added before
        // multiplying.
        const auto size = static_cast<DWORD>((wanted.size() + 1) * sizeof(wchar_t));
        if (const LSTATUS set = RegSetKeyValueW(HKEY_CURRENT_USER, run_key, value_name, REG_SZ, wanted.c_str(), size);
            set != ERROR_SUCCESS)
            return Failure{registry_failure(_("cannot write the login entry: system error {code}"), set)};
        return {};
    }

    Result<void> disable() override {
        const LSTATUS removed = RegDeleteKeyValueW(HKEY_CURRENT_USER, run_key, value_name);
        // A value that is already gone counts as success, so disabling twice does no harm.
        if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND)
            return Failure{registry_failure(_("cannot remove the login entry: system error {code}"), removed)};
        return {};
    }
};

}  // namespace

LoginItem& system_login_item() {
    // Built on the first call and shared by all callers; it holds no state, as the registry keeps
    // the setting.
    static RunKeyLoginItem item;
    return item;
}

}  // namespace zezo::platform
