#include "shell/backend.h"

#include "platform/desktop.h"
#include "platform/own_environment.h"

#include <windows.h>

#include <wx/webview.h>

#include "platform/wide_text.h"

namespace zezo::shell::backend {

// wxWidgets' default on Windows is still the old Internet Explorer control.
const char* engine() { return wxWebViewBackendEdge; }

// Windows 10 and 11 carry the runtime; an older or stripped system may not.
std::string missing_engine_message(const AppConfig& config) {
    return config.product_name +
           " needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer.\n\n"
           "Get it from Microsoft: https://developer.microsoft.com/microsoft-edge/webview2/";
}

std::filesystem::path data_folder(const AppConfig& config) {
    const auto local = platform::local_data_folder();
    return local ? *local / platform::widen(config.identifier) : std::filesystem::path();
}

void prepare_environment(const AppConfig& config) {
    // WebView2 keeps its profile, the page's storage among it, where this variable
    // says; left alone, it would use a folder beside the executable. Programs the pad
    // starts do not inherit it: a WebView2 program would put its profile in ours.
    const std::filesystem::path folder = data_folder(config);
    if (!folder.empty())
        platform::set_own_environment_variable("WEBVIEW2_USER_DATA_FOLDER", platform::narrow(folder.native()));
}

// Nothing more: the data folder is in the environment, set before any thread ran.
void prepare_engine(const AppConfig&) {}

// Windows has the first family the page names, so the engine finds it at once.
void prepare_page_fonts(wxWebView&) {}

// WebView2 shows its own print dialog for the page's window.print().
void prepare_printing(wxWebView&) {}

bool add_message_handler(wxWebView& view, std::string_view name, std::function<void(std::string_view)> receive) {
    view.Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED,
              [receive = std::move(receive)](wxWebViewEvent& event) { receive(event.GetString().utf8_string()); });
    return view.AddScriptMessageHandler(wxString(name.data(), name.size()));
}

void run_script(wxWebView& view, const std::string& script) { view.RunScriptAsync(wxString::FromUTF8(script)); }

}  // namespace zezo::shell::backend
