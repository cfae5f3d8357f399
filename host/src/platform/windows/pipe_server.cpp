/*
 * Reads the SID of the user from the process token, writes it into a security descriptor for our
 * pipes, and compares it with the owner of a pipe that a client has reached. The SID travels as
 * raw bytes in a std::string, so its length is size() and not the first zero byte.
 */
#include "platform/windows/pipe_server.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

namespace zezo::platform {

std::string this_process_user() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    // Expected to fail: it only fills in the size, which stays 0 if even that cannot be told.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string user;
    std::string buffer(size, '\0');
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
        // The SID lies inside the buffer, so its bytes are copied out.
        if (IsValidSid(sid)) user.assign(static_cast<const char*>(sid), GetLengthSid(sid));
    }
    CloseHandle(token);
    return user;
}

std::optional<std::wstring> own_pipe_security() {
    std::string user = this_process_user();
    wchar_t* sid = nullptr;
    if (user.empty() || !ConvertSidToStringSidW(user.data(), &sid)) return std::nullopt;
    const std::wstring text(sid);
    LocalFree(sid);
    return L"O:" + text + L"D:P(A;;GA;;;" + text + L")";
}

bool pipe_owned_by(void* pipe, const std::string& user) {
    std::string wanted = user;
    // The length first: IsValidSid reads the SID's header to learn how long it is.
    if (wanted.size() < 8 || !IsValidSid(wanted.data()) || GetLengthSid(wanted.data()) != wanted.size()) return false;
    DWORD flags = 0;
    if (!GetNamedPipeInfo(pipe, &flags, nullptr, nullptr, nullptr) || (flags & PIPE_SERVER_END)) return false;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(pipe, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return false;
    // The owner points into the descriptor, so it is compared before that is freed.
    const bool owned = owner && IsValidSid(owner) && EqualSid(owner, wanted.data());
    LocalFree(descriptor);
    return owned;
}

}  // namespace zezo::platform
