#include "shell/backend.h"

#include "i18n/translation.h"
#include "platform/desktop.h"
#include "platform/own_environment.h"

#include <windows.h>

#include <shlwapi.h>

#include <functional>
#include <memory>

#include <wx/log.h>
#include <wx/toplevel.h>
#include <wx/webview.h>

#include "platform/windows/wide_text.h"
#include "shell/packed_files.h"
#include "shell/script_dialogs.h"
#include "shell/served_page.h"
#include "shell/webview2_check.h"
#include "shell/webview2_com.h"

namespace zezo::shell::backend {

// wxWidgets' default on Windows is still the old Internet Explorer control.
const char* engine() { return wxWebViewBackendEdge; }

// A secure origin (https) that no site can own: the .invalid domain never resolves, so
// should the engine ever pass a request of it on, it reaches nothing.
std::string_view page_origin() { return "https://brenvik-zezo.invalid/"; }

namespace {

// Answers the engine's request for a URL of the page's origin from the packed files; 404 for any other.
HRESULT answer_page_request(ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args) {
    using namespace webview2;
    Ref<ICoreWebView2WebResourceRequest> request;
    LPWSTR uri = nullptr;
    if (HRESULT failed = args->get_Request(out(request)); FAILED(failed)) return failed;
    if (HRESULT failed = request->get_Uri(&uri); FAILED(failed)) return failed;
    const std::string url = platform::narrow(uri);
    CoTaskMemFree(uri);

    // The response comes from the engine's environment, which the view knows from ICoreWebView2_2 on.
    Ref<ICoreWebView2_2> view;
    Ref<ICoreWebView2Environment> environment;
    if (HRESULT failed = sender->QueryInterface(IID_ICoreWebView2_2,
                                                reinterpret_cast<void**>(static_cast<ICoreWebView2_2**>(out(view))));
        FAILED(failed))
        return failed;
    if (HRESULT failed = view->get_Environment(out(environment)); FAILED(failed)) return failed;

    Ref<ICoreWebView2WebResourceResponse> response;
    HRESULT created;
    if (const auto file = serve_page_file(page_files(), page_origin(), url)) {
        Ref<IStream> content(SHCreateMemStream(reinterpret_cast<const BYTE*>(file->bytes.data()),
                                               static_cast<UINT>(file->bytes.size())));
        if (!content) return E_OUTOFMEMORY;
        // Every packed page file is UTF-8 text.
        const std::wstring headers = L"Content-Type: " + platform::widen(file->mime_type) + L"; charset=utf-8";
        created = environment->CreateWebResourceResponse(content.get(), 200, L"OK", headers.c_str(), out(response));
    } else {
        created = environment->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"", out(response));
    }
    if (FAILED(created)) return created;
    return args->put_Response(response.get());
}

}  // namespace

namespace {

// wx's Edge backend makes the engine's view only after Create, asynchronously; the
// first navigation starts once it exists, before the engine asks for the page.
void once_the_engine_is_there(wxWebView& view, std::function<void(ICoreWebView2&)> prepare) {
    view.Bind(wxEVT_WEBVIEW_NAVIGATING,
              [&view, prepare = std::move(prepare), done = false](wxWebViewEvent& event) mutable {
                  event.Skip();
                  auto* core = static_cast<ICoreWebView2*>(view.GetNativeBackend());
                  if (done || !core) return;
                  done = true;
                  prepare(*core);
              });
}

}  // namespace

// wx's Edge backend has no scheme handlers: the page's requests are answered here.
void serve_page(wxWebView& view) {
    once_the_engine_is_there(view, [](ICoreWebView2& core) {
        const std::wstring every_url = platform::widen(page_origin()) + L"*";
        auto handler = webview2::make_handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                                              ICoreWebView2WebResourceRequestedEventArgs*>(
            IID_ICoreWebView2WebResourceRequestedEventHandler, answer_page_request);
        EventRegistrationToken token;
        if (FAILED(core.AddWebResourceRequestedFilter(every_url.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL)) ||
            FAILED(core.add_WebResourceRequested(handler.get(), &token)))
            wxLogError(wxString::FromUTF8(_("The page cannot be served to the web engine.")));
    });
}

// Windows 10 and 11 carry the runtime; an older or stripped system may not, and the
// runtime may fail to start.
Result<void> check_engine(const AppConfig& config) { return check_webview2(config.product_name, data_folder(config)); }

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

namespace {

std::string taken_text(LPWSTR text) {
    if (!text) return {};
    std::string narrow = platform::narrow(text);
    CoTaskMemFree(text);
    return narrow;
}

// The engine waits, through a deferral, until the dialog is answered: the dialog runs
// after the event handler has returned, not in a loop nested inside it.
HRESULT open_script_dialog(wxWebView& view, const std::string& title, ICoreWebView2ScriptDialogOpeningEventArgs& args) {
    using namespace webview2;
    COREWEBVIEW2_SCRIPT_DIALOG_KIND engine_kind;
    LPWSTR message = nullptr;
    LPWSTR default_text = nullptr;
    Ref<ICoreWebView2Deferral> deferral;
    if (HRESULT failed = args.get_Kind(&engine_kind); FAILED(failed)) return failed;
    if (HRESULT failed = args.get_Message(&message); FAILED(failed)) return failed;
    std::string message_text = taken_text(message);
    if (HRESULT failed = args.get_DefaultText(&default_text); FAILED(failed)) return failed;
    std::string default_value = taken_text(default_text);
    if (HRESULT failed = args.GetDeferral(out(deferral)); FAILED(failed)) return failed;
    const auto kind = engine_kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT ? ScriptDialogKind::alert
                      : engine_kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT
                          ? ScriptDialogKind::prompt
                          : ScriptDialogKind::confirm;  // leaving the page too
    args.AddRef();
    std::shared_ptr<ICoreWebView2ScriptDialogOpeningEventArgs> held(&args, Release{});
    std::shared_ptr<ICoreWebView2Deferral> answered(deferral.release(), Release{});
    view.CallAfter([&view, title, kind, message_text = std::move(message_text),
                    default_value = std::move(default_value), held, answered] {
        const auto answer = show_script_dialog(wxGetTopLevelParent(&view), title, kind, message_text, default_value);
        if (answer.accepted && kind != ScriptDialogKind::alert) held->Accept();
        if (answer.accepted && kind == ScriptDialogKind::prompt)
            held->put_ResultText(platform::widen(answer.text).c_str());
        answered->Complete();
    });
    return S_OK;
}

}  // namespace

void prepare_script_dialogs(wxWebView& view, const std::string& title) {
    once_the_engine_is_there(view, [&view, title](ICoreWebView2& core) {
        auto handler = webview2::make_handler<ICoreWebView2ScriptDialogOpeningEventHandler, ICoreWebView2*,
                                              ICoreWebView2ScriptDialogOpeningEventArgs*>(
            IID_ICoreWebView2ScriptDialogOpeningEventHandler,
            [&view, title](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) {
                return args ? open_script_dialog(view, title, *args) : E_POINTER;
            });
        webview2::Ref<ICoreWebView2Settings> settings;
        const HRESULT got_settings = core.get_Settings(webview2::out(settings));  // `settings` is set after this line
        EventRegistrationToken token;
        // Only with the engine's own dialogs off does it hand them to the program.
        if (FAILED(got_settings) || FAILED(settings->put_AreDefaultScriptDialogsEnabled(FALSE)) ||
            FAILED(core.add_ScriptDialogOpening(handler.get(), &token)))
            wxLogError(wxString::FromUTF8(_("The page's dialogs cannot be shown as the program's own.")));
    });
}

// The system's heap gives freed memory back by itself.
void prepare_memory_release(wxWebView&) {}

bool add_message_handler(wxWebView& view, std::string_view name, std::function<void(std::string_view)> receive) {
    view.Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED,
              [receive = std::move(receive)](wxWebViewEvent& event) { receive(event.GetString().utf8_string()); });
    return view.AddScriptMessageHandler(wxString(name.data(), name.size()));
}

// The start that asked has let this process take the foreground (SingleInstance).
void raise_window(wxTopLevelWindow& window, const std::string&) { window.Raise(); }

void run_script(wxWebView& view, const std::string& script) {
    // Straight to the engine, without RunScriptAsync's eval wrapper and the result it
    // sends back; before the engine's view exists there is no page to tell.
    if (auto* core = static_cast<ICoreWebView2*>(view.GetNativeBackend()))
        core->ExecuteScript(platform::widen(script).c_str(), nullptr);
}

}  // namespace zezo::shell::backend
