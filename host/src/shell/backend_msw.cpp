#include "shell/backend.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <wx/webview.h>

#include "platform/wide_text.h"

namespace zezo::shell::backend {

// wxWidgets' default on Windows is still the old Internet Explorer control.
const char* engine() { return wxWebViewBackendEdge; }

void prepare_engine(const AppConfig& config) {
    // WebView2 keeps its profile, the page's storage among it, where this variable
    // says; left alone, it would use a folder beside the executable.
    PWSTR local = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local))) {
        const std::wstring folder = std::wstring(local) + L"\\" + platform::widen(config.identifier);
        SetEnvironmentVariableW(L"WEBVIEW2_USER_DATA_FOLDER", folder.c_str());
    }
    CoTaskMemFree(local);
}

void run_script(wxWebView& view, const std::string& script) { view.RunScriptAsync(wxString::FromUTF8(script)); }

}  // namespace zezo::shell::backend
