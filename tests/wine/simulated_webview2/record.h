#pragma once
// What the simulated engine saw and did, one JSON object a line, appended to the file
// that ZEZO_SIMULATED_WEBVIEW2_RECORD names (a Windows path), for the test to read.

#include <string>
#include <string_view>

namespace simulated_webview2 {

std::string utf8(std::wstring_view text);
std::wstring wide(std::string_view text);
// A copy the caller frees with CoTaskMemFree, as the engine's strings are.
wchar_t* task_memory_copy(std::wstring_view text);
// The text as a JSON string, quotes included.
std::string json_string(std::string_view text);

class Record {
public:
    explicit Record(std::string_view event);
    Record& text(std::string_view name, std::string_view value);
    Record& text(std::string_view name, std::wstring_view value) { return text(name, utf8(value)); }
    Record& number(std::string_view name, long long value);
    Record& flag(std::string_view name, bool value);
    Record& bytes(std::string_view name, std::string_view value);  // as hexadecimal digits
    void write();

private:
    std::string line_;
};

}  // namespace simulated_webview2
