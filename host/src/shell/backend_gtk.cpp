#include "shell/backend.h"

#include <glib.h>
#include <webkit2/webkit2.h>

#include <wx/webview.h>

namespace zezo::shell::backend {

std::filesystem::path data_folder(const AppConfig& config) {
    return std::filesystem::path(g_get_user_data_dir()) / config.identifier;
}

const char* engine() { return wxWebViewBackendDefault; }

void prepare_engine(const AppConfig& config) {
    // WebKitGTK keeps the page's storage in a folder named after the program.
    g_set_prgname(config.identifier.c_str());
    g_set_application_name(config.product_name.c_str());
}

void run_script(wxWebView& view, const std::string& script) {
    // Straight to the engine, without RunScriptAsync's wrapper and the result it
    // sends back: cheap enough for every event and completion.
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view.GetNativeBackend()), script.data(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace zezo::shell::backend
