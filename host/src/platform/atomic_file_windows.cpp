/*
 * Writes the content to a newly created file beside the target, flushes it, closes its handle and
 * moves it over the target in one call. Each step starts only when the one before it has
 * succeeded, so the target keeps its old content until the move. A failed write or move deletes
 * the temporary file and returns the system's message; a stop by before_replace leaves the file in
 * place.
 */
#include "platform/atomic_file.h"

#include <windows.h>

#include <random>

#include "platform/wide_text.h"
#include "utf8.h"

namespace zezo::platform {

namespace {

std::string failure(std::string_view what, const std::filesystem::path& path, DWORD code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
    // pointer, so LocalFree must release it. For a code without a message `text` stays null and
    // the number is shown instead.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = text ? text : L"System error " + std::to_wstring(code);
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) message.pop_back();
    return std::string(what) + " " + utf8::to_valid(narrow(path.native())) + ": " + narrow(message);
}

}  // namespace

std::optional<std::string> replace_file_atomically(const std::filesystem::path& file, std::string_view content,
                                                   const BeforeReplace& before_replace) {
    const auto folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return failure("cannot create", folder, static_cast<DWORD>(error.value()));

    // A name of its own beside the target (never ending in its extension), created
    // only if new, so a half-written file is never taken for a real one and two
    // writers never meet.
    static thread_local std::mt19937_64 names{std::random_device{}()};
    std::filesystem::path temporary;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = folder / (L"." + file.filename().native() + L"." + std::to_wstring(names()));
        // CREATE_NEW refuses a name that exists, and share mode 0 keeps others from opening the
        // file while it is being written.
        handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        // Only a name already taken is worth another try with a new number; any other error would
        // just repeat, and stays the last error for the message below.
        if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (handle == INVALID_HANDLE_VALUE) return failure("cannot write in", folder, GetLastError());

    DWORD written = 0;
    // The flush runs only after a write that took every byte.
    const bool whole = WriteFile(handle, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
                       written == content.size() && FlushFileBuffers(handle);
    // Read before CloseHandle and DeleteFileW, which may change the last error.
    const DWORD write_error = GetLastError();
    // Closed before the move as well as before the delete: the handle shares nothing, so either
    // would be refused while it is open.
    CloseHandle(handle);
    if (!whole) {
        DeleteFileW(temporary.c_str());
        return failure("cannot write", file, write_error);
    }
    if (before_replace && !before_replace(temporary))
        return "stopped before replacing " + utf8::to_valid(narrow(file.native()));
    // WRITE_THROUGH makes the call return only once the move is on disk, so no separate folder
    // sync follows.
    if (!MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD move_error = GetLastError();
        DeleteFileW(temporary.c_str());
        return failure("cannot replace", file, move_error);
    }
    return std::nullopt;
}

}  // namespace zezo::platform
