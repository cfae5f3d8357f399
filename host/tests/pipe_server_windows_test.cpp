// A start checks whose pipe it reached before it sends anything. Under Wine every
// process runs as one user, so other users are stood in for by their SIDs: as the
// pipe's owner, and as the user asked about.

#include "platform/windows/pipe_server.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <string>

namespace zezo::platform {
namespace {

// Turns a SID's text form into its binary form, or into an empty string if the text is no SID.
std::string sid_bytes(const wchar_t* text) {
    PSID sid = nullptr;
    if (!ConvertStringSidToSidW(text, &sid)) return {};
    // The length is passed along because a binary SID contains zero bytes, at which a plain C
    // string would end.
    std::string bytes(static_cast<const char*>(sid), GetLengthSid(sid));
    LocalFree(sid);
    return bytes;
}

// A pipe made with `security` (SDDL), and a client's end of it.
class Pipe {
public:
    // Any failure leaves a handle at INVALID_HANDLE_VALUE instead of throwing, so tests check
    // client() before they use the pipe.
    explicit Pipe(const std::wstring& security) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(security.c_str(), SDDL_REVISION_1, &descriptor,
                                                                  nullptr))
            return;
        SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
        // The process id keeps test programs running side by side apart. Within one process only
        // one Pipe can exist at a time: the name is the same, and the flags below ask for the
        // first and only instance.
        const std::wstring name = L"\\\\.\\pipe\\zezo-test-" + std::to_wstring(GetCurrentProcessId());
        server_ = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE, PIPE_TYPE_BYTE, 1,
                                   64, 64, 0, &attributes);
        // The pipe keeps its own copy of the security settings, so the descriptor can go once the
        // pipe is made.
        LocalFree(descriptor);
        // The open succeeds without the server waiting for a client, as the one instance is still
        // free. The flags let the server learn who the client is but not act as that user.
        client_ = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    }
    ~Pipe() {
        if (client_ != INVALID_HANDLE_VALUE) CloseHandle(client_);
        if (server_ != INVALID_HANDLE_VALUE) CloseHandle(server_);
    }
    // A copy would close the same two handles a second time.
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    HANDLE server() const { return server_; }
    HANDLE client() const { return client_; }

private:
    HANDLE server_ = INVALID_HANDLE_VALUE;
    HANDLE client_ = INVALID_HANDLE_VALUE;
};

TEST(PipeOwner, OursIsOwnedByThisUserAndNoOther) {
    const auto security = own_pipe_security();
    ASSERT_TRUE(security);
    const Pipe pipe(*security);
    ASSERT_NE(pipe.client(), INVALID_HANDLE_VALUE);
    const std::string user = this_process_user();
    EXPECT_TRUE(pipe_owned_by(pipe.client(), user));
    struct Case {
        const char* who;
        std::string user;
    };
    // The last row drops the four bytes of the SID's final number, so a comparison over only the
    // shorter length would wrongly match.
    const Case others[] = {
        {"the local system", sid_bytes(L"S-1-5-18")},
        {"everyone", sid_bytes(L"S-1-1-0")},
        {"a user of another domain", sid_bytes(L"S-1-5-21-1-2-3-1001")},
        {"nobody", ""},
        {"a SID cut short", user.substr(0, user.size() - 4)},
    };
    for (const auto& other : others) EXPECT_FALSE(pipe_owned_by(pipe.client(), other.user)) << other.who;
}

// As a pipe of our name would look that another user made first.
TEST(PipeOwner, APipeAnotherUserOwnsIsNotOurs) {
    // "O:" names the owner, and the "D:" part gives everyone full access. The client can therefore
    // open the pipe, and only the owner tells it apart.
    const Pipe pipe(L"O:S-1-5-21-1-2-3-1001D:(A;;GA;;;WD)");
    ASSERT_NE(pipe.client(), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(pipe_owned_by(pipe.client(), this_process_user()));
    // The counterpart shows that the refusal above came from comparing owners and not from failing
    // to read one.
    EXPECT_TRUE(pipe_owned_by(pipe.client(), sid_bytes(L"S-1-5-21-1-2-3-1001")));
}

TEST(PipeOwner, NothingIsToldOfAHandleThatIsNoPipesClientEnd) {
    const Pipe pipe(*own_pipe_security());
    // Same pipe and same owner as the client's end, so it is the kind of end that makes the
    // difference.
    EXPECT_FALSE(pipe_owned_by(pipe.server(), this_process_user())) << "the server's own end";
    wchar_t folder[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
    wchar_t path[MAX_PATH];
    // With 0 as its number this call also creates the file, which is why the next line opens an
    // existing one.
    ASSERT_NE(GetTempFileNameW(folder, L"zez", 0, path), 0u);
    // The flag removes the file when its handle is closed below.
    const HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(pipe_owned_by(file, this_process_user())) << "a file";
    CloseHandle(file);
    EXPECT_FALSE(pipe_owned_by(nullptr, this_process_user())) << "no handle";
}

}  // namespace
}  // namespace zezo::platform
