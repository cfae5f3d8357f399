#include "shell/backend.h"

#include "i18n/translation.h"
#include "platform/desktop.h"
#include "platform/font_families.h"
#include "platform/own_environment.h"
#include "shell/page_fonts.h"
#include "shell/page_scheme_handler.h"
#include "shell/script_dialogs.h"

#include <glib.h>
#include <malloc.h>
#include <webkit2/webkit2.h>

#include <wx/toplevel.h>
#include <wx/webview.h>

namespace zezo::shell::backend {

std::filesystem::path data_folder(const AppConfig& config) {
    // The command line finds the backups without GLib: the same folder by the XDG rules.
    return platform::local_data_folder().value_or(g_get_user_data_dir()) / config.identifier;
}

const char* engine() { return wxWebViewBackendDefault; }

std::string_view page_origin() { return PageSchemeHandler::origin; }

void serve_page(wxWebView& view) { view.RegisterHandler(wxSharedPtr<wxWebViewHandler>(new PageSchemeHandler)); }

// wxWidgets built without its WebKitGTK backend.
Result<void> check_engine(const AppConfig& config) {
    if (wxWebView::IsBackendAvailable(engine())) return {};
    // TRANSLATORS: {package} is the Debian package's name and stays as it is.
    return Failure{format(_("{program} needs wxWidgets' web view on WebKitGTK (the package {package})."),
                          {{"program", config.product_name}, {"package", "libwxgtk-webview3.2-1"}})};
}

void prepare_environment(const AppConfig&) {
    // The page's script runs in the engine's interpreter. It is small and mostly waits;
    // compiled, its poll's functions grew hot one by one and kept the engine compiling
    // and collecting for minutes after every load.
    platform::set_own_environment_variable("JSC_useJIT", "false");
}

void prepare_engine(const AppConfig& config) {
    // WebKitGTK keeps the page's storage in a folder named after the program.
    g_set_prgname(config.identifier.c_str());
    g_set_application_name(config.product_name.c_str());
}

void prepare_page_fonts(wxWebView& view) {
    const auto sheet_text = page_fonts_style_sheet(resolved_page_fonts(platform::font_family_installed));
    auto* manager = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view.GetNativeBackend()));
    auto* sheet = webkit_user_style_sheet_new(sheet_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(manager, sheet);
    webkit_user_style_sheet_unref(sheet);
}

namespace {

// The engine's "print" signal comes before its print dialog; true skips the dialog.
gboolean print_with_settings_file(WebKitWebView*, WebKitPrintOperation* operation, gpointer file_name) {
    GError* error = nullptr;
    GKeyFile* file = g_key_file_new();
    GtkPrintSettings* settings = nullptr;
    GtkPageSetup* page = nullptr;
    if (g_key_file_load_from_file(file, static_cast<const char*>(file_name), G_KEY_FILE_NONE, &error) &&
        (settings = gtk_print_settings_new_from_key_file(file, nullptr, &error)) &&
        (page = gtk_page_setup_new_from_key_file(file, nullptr, &error))) {
        webkit_print_operation_set_print_settings(operation, settings);
        webkit_print_operation_set_page_setup(operation, page);
        webkit_print_operation_print(operation);
    } else {
        g_warning("cannot print with %s: %s", static_cast<const char*>(file_name), error->message);
        g_error_free(error);
    }
    if (page) g_object_unref(page);
    if (settings) g_object_unref(settings);
    g_key_file_free(file);
    return TRUE;
}

}  // namespace

void prepare_printing(wxWebView& view) {
    const char* file_name = g_getenv("BRENVIK_ZEZO_PRINT_SETTINGS");
    if (!file_name || !*file_name) return;
    g_signal_connect_data(
        view.GetNativeBackend(), "print", G_CALLBACK(print_with_settings_file), g_strdup(file_name),
        +[](gpointer name, GClosure*) { g_free(name); }, GConnectFlags{});
}

namespace {

struct ScriptDialogOwner {
    wxWebView* view;
    std::string title;
};

// The engine waits for the answer; true: answered here, the engine shows nothing.
gboolean show_own_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer owner_pointer) {
    const auto& owner = *static_cast<ScriptDialogOwner*>(owner_pointer);
    const auto type = webkit_script_dialog_get_dialog_type(dialog);
    const auto kind = type == WEBKIT_SCRIPT_DIALOG_ALERT    ? ScriptDialogKind::alert
                      : type == WEBKIT_SCRIPT_DIALOG_PROMPT ? ScriptDialogKind::prompt
                                                            : ScriptDialogKind::confirm;  // leaving the page too
    const char* default_text =
        kind == ScriptDialogKind::prompt ? webkit_script_dialog_prompt_get_default_text(dialog) : nullptr;
    const auto answer = show_script_dialog(wxGetTopLevelParent(owner.view), owner.title, kind,
                                           webkit_script_dialog_get_message(dialog), default_text ? default_text : "");
    if (kind == ScriptDialogKind::confirm) webkit_script_dialog_confirm_set_confirmed(dialog, answer.accepted);
    if (kind == ScriptDialogKind::prompt && answer.accepted)
        webkit_script_dialog_prompt_set_text(dialog, answer.text.c_str());
    return TRUE;
}

}  // namespace

void prepare_script_dialogs(wxWebView& view, const std::string& title) {
    g_signal_connect_data(
        view.GetNativeBackend(), "script-dialog", G_CALLBACK(show_own_script_dialog),
        new ScriptDialogOwner{&view, title},
        +[](gpointer owner, GClosure*) { delete static_cast<ScriptDialogOwner*>(owner); }, GConnectFlags{});
}

namespace {

// Measured: about 1.3 MiB of the window's process that the start-up freed stays in
// glibc's arenas until trimmed. The page's first calls are answered well within this.
constexpr guint trim_seconds_after_load = 2;

void trim_after_first_load(WebKitWebView* engine_view, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    g_signal_handlers_disconnect_by_func(engine_view, reinterpret_cast<gpointer>(trim_after_first_load), nullptr);
    g_timeout_add_seconds(
        trim_seconds_after_load,
        +[](gpointer) -> gboolean {
            malloc_trim(0);
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

}  // namespace

void prepare_memory_release(wxWebView& view) {
    g_signal_connect(view.GetNativeBackend(), "load-changed", G_CALLBACK(trim_after_first_load), nullptr);
}

// Straight through WebKit: wxWebView's AddScriptMessageHandler also runs a script in
// the still empty view and spins the event loop until the web process answers, which
// holds the page's navigation back and takes the CPU from the starting engine.
bool add_message_handler(wxWebView& view, std::string_view name, std::function<void(std::string_view)> receive) {
    using Receiver = std::function<void(std::string_view)>;
    auto* manager = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view.GetNativeBackend()));
    const std::string handler(name);
    const std::string signal = "script-message-received::" + handler;
    g_signal_connect_data(
        manager, signal.c_str(),
        G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer receiver) {
            char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
            (*static_cast<Receiver*>(receiver))(text ? text : "");
            g_free(text);
        }),
        new Receiver(std::move(receive)),
        +[](gpointer receiver, GClosure*) { delete static_cast<Receiver*>(receiver); }, GConnectFlags{});
    return webkit_user_content_manager_register_script_message_handler(manager, handler.c_str());
}

void raise_window(wxTopLevelWindow& window, const std::string& activation_token) {
    // GTK presents a mapped window with the token's time and tells the desktop that
    // the start it belongs to is over.
    if (!activation_token.empty()) gtk_window_set_startup_id(GTK_WINDOW(window.GetHandle()), activation_token.c_str());
    window.Raise();
}

void run_script(wxWebView& view, const std::string& script) {
    // Straight to the engine, without RunScriptAsync's wrapper and the result it
    // sends back: cheap enough for every event and completion.
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view.GetNativeBackend()), script.data(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
}

}  // namespace zezo::shell::backend
