#include "platform/installed_programs.h"

#include <system_error>

#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "platform/file_names.h"
#include "platform/windows/error.h"

namespace zezo::platform {

namespace {

namespace fs = std::filesystem;

std::optional<fs::path> known_folder(const KNOWNFOLDERID& id) {
    PWSTR folder = nullptr;
    std::optional<fs::path> found;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &folder))) found = fs::path(folder);
    CoTaskMemFree(folder);  // also when the call failed
    return found;
}

bool is_shortcut(const fs::path& path) { return lstrcmpiW(path.extension().c_str(), L".lnk") == 0; }

// The .lnk files anywhere below the folder: the Start menu groups them in folders.
void add_shortcuts(const fs::path& folder, std::vector<InstalledProgram>& found) {
    std::error_code error;
    fs::recursive_directory_iterator entries(folder, fs::directory_options::skip_permission_denied, error);
    for (const fs::recursive_directory_iterator end; !error && entries != end; entries.increment(error)) {
        std::error_code type_error;
        if (!is_shortcut(entries->path()) || !entries->is_regular_file(type_error)) continue;
        found.push_back({path_bytes(entries->path().stem()), entries->path()});
    }
}

// COM on this thread for as long as it lives, where the thread has none yet.
class ComThread {
public:
    ComThread() : started_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComThread() {
        if (started_) CoUninitialize();
    }
    ComThread(const ComThread&) = delete;
    ComThread& operator=(const ComThread&) = delete;

private:
    bool started_;
};

template <class Interface>
struct Released {
    Interface* value = nullptr;
    ~Released() {
        if (value) value->Release();
    }
};

// Writes a shell link to `program` at `path` (replacing what is there: the caller
// gives a fresh name). The system's words on failure.
Result<void> save_link(const fs::path& program, const fs::path& path) {
    const ComThread com;
    Released<IShellLinkW> link;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                      reinterpret_cast<void**>(&link.value));
    if (SUCCEEDED(result)) result = link.value->SetPath(program.c_str());
    if (SUCCEEDED(result)) result = link.value->SetWorkingDirectory(program.parent_path().c_str());
    Released<IPersistFile> file;
    if (SUCCEEDED(result)) result = link.value->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.value));
    if (SUCCEEDED(result)) result = file.value->Save(path.c_str(), TRUE);
    if (SUCCEEDED(result)) return {};
    return Failure{windows_error_text(static_cast<unsigned long>(result))};
}

}  // namespace

std::vector<InstalledProgram> installed_programs() {
    std::vector<InstalledProgram> found;
    for (const auto& id : {FOLDERID_Programs, FOLDERID_CommonPrograms})
        if (const auto folder = known_folder(id)) add_shortcuts(*folder, found);
    return found;
}

std::string program_shortcut_file_name(const fs::path& program) { return path_bytes(program.stem()) + ".lnk"; }

// The link is written under a name of its own and then renamed without replacing,
// so that a file that appeared meanwhile is never overwritten.
Result<void, NamingFailure> make_program_shortcut(const fs::path& program, const fs::path& shortcut) {
    fs::path partial = shortcut;
    partial += L".partial";
    if (auto saved = save_link(program, partial); !saved) return Failure{NamingFailure{saved.error()}};
    if (MoveFileExW(partial.c_str(), shortcut.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
    const DWORD error = GetLastError();
    DeleteFileW(partial.c_str());
    return Failure{
        NamingFailure{windows_error_text(error), error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS}};
}

}  // namespace zezo::platform
