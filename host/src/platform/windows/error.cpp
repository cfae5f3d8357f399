/*
 * Turns a Win32 error code into UTF-8 text by asking the system for its message, with the bare
 * number as the fallback.
 */
#include "platform/windows/error.h"

#include <windows.h>

#include "platform/windows/wide_text.h"

namespace zezo::platform {

std::string windows_error_text(unsigned long code) {
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length ? std::wstring(text, length) : L"System error " + std::to_wstring(code);
    // FormatMessageW allocated the buffer; on failure text is still null, which LocalFree accepts.
    LocalFree(text);
    // System messages end in a line break, which would split a sentence they are put into.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return narrow(message);
}

}  // namespace zezo::platform
