/*
 * Builds a JSON object as text and converts strings between UTF-8 and UTF-16. The constructor
 * opens the object, the field methods append a comma and a pair to line_ and return the record for
 * chaining, and write() closes it. Nothing reaches disk before write().
 */
#include "record.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace simulated_webview2 {

std::string utf8(std::wstring_view text) {
    // The conversion call rejects a zero length, so empty text returns early.
    if (text.empty()) return {};
    // The first call only measures; with an explicit length, no terminator is counted.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring wide(std::string_view text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

wchar_t* task_memory_copy(std::wstring_view text) {
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (!copy) return nullptr;
    std::memcpy(copy, text.data(), text.size() * sizeof(wchar_t));
    // A view need not end in a null, so one is added here.
    copy[text.size()] = L'\0';
    return copy;
}

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

Record::Record(std::string_view event) : line_("{\"event\": " + json_string(event)) {}

Record& Record::text(std::string_view name, std::string_view value) {
    line_ += ", " + json_string(name) + ": " + json_string(value);
    return *this;
}

Record& Record::number(std::string_view name, long long value) {
    line_ += ", " + json_string(name) + ": " + std::to_string(value);
    return *this;
}

Record& Record::flag(std::string_view name, bool value) {
    line_ += ", " + json_string(name) + ": " + (value ? "true" : "false");
    return *this;
}

Record& Record::bytes(std::string_view name, std::string_view value) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(value.size() * 2);
    // Unsigned bytes keep both indexes within 0 to 15; 0xAF gives "af".
    for (const unsigned char c : value) {
        hex += digits[c >> 4];
        hex += digits[c & 0xF];
    }
    return text(name, hex);
}

void Record::write() {
    // An unset or empty variable turns recording off.
    const wchar_t* path = _wgetenv(L"ZEZO_SIMULATED_WEBVIEW2_RECORD");
    if (!path || !*path) return;
    if (FILE* file = _wfopen(path, L"ab")) {
        // The brace goes on a temporary, so line_ stays open for more fields.
        std::fputs((line_ + "}\n").c_str(), file);
        std::fclose(file);
    }
}

}  // namespace simulated_webview2
