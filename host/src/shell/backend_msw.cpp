#include "shell/backend.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <wx/webview.h>

#include "platform/wide_text.h"

namespace zezo::shell::backend {

// wxWidgets' default on Windows is still the old Internet Explorer control.
const char* engine() { return wxWebViewBackendEdge; }

std::filesystem::path data_folder(const AppConfig& config) {
    PWSTR local = nullptr;
    std::filesystem::path folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local)))
        folder = std::filesystem::path(local) / platform::widen(config.identifier);
    CoTaskMemFree(local);
    return folder;
}

// WebView2 needs nothing from the environment this early: its folder is set below.
void prepare_environment(const AppConfig&) {}

void prepare_engine(const AppConfig& config) {
    // WebView2 keeps its profile, the page's storage among it, where this variable
    // says; left alone, it would use a folder beside the executable.
    const std::filesystem::path folder = data_folder(config);
    if (!folder.empty()) SetEnvironmentVariableW(L"WEBVIEW2_USER_DATA_FOLDER", folder.c_str());
}

bool add_message_handler(wxWebView& view, std::string_view name, std::function<void(std::string_view)> receive) {
    view.Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED,
              [receive = std::move(receive)](wxWebViewEvent& event) { receive(event.GetString().utf8_string()); });
    return view.AddScriptMessageHandler(wxString(name.data(), name.size()));
}

void run_script(wxWebView& view, const std::string& script) { view.RunScriptAsync(wxString::FromUTF8(script)); }

}  // namespace zezo::shell::backend
