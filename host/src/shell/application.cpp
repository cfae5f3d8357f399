#include "shell/application.h"

#ifdef __WXGTK__
#include <glib.h>
#include <webkit2/webkit2.h>
#endif

#include <wx/app.h>
#include <wx/stdpaths.h>
#include <wx/frame.h>
#include <wx/iconbndl.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/mstream.h>
#include <wx/sizer.h>
#include <wx/timer.h>
#include <wx/webview.h>

#include "fatal.h"
#include "shell/file_dialogs.h"
#include "shell/packed_files.h"
#include "shell/page_scheme_handler.h"

namespace zezo::shell {

namespace {

constexpr unsigned async_workers = 2;

class ShellApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

wxIconBundle packed_icon() {
    const PackedFile* file = find_packed_file(icon_files(), "icon.ico");
    auto bytes = file ? unpack(*file) : std::nullopt;
    if (!bytes) return {};
    wxMemoryInputStream stream(bytes->data(), bytes->size());
    return wxIconBundle(stream, wxBITMAP_TYPE_ICO);
}

// The folder in which the web engine keeps the page's data (its local storage among
// them). WebKitGTK names it after the program, inside the user's data folder.
std::filesystem::path web_view_data_folder(const AppConfig& config) {
#ifdef __WXGTK__
    return std::filesystem::path(g_get_user_data_dir()) / config.identifier;
#else
    return std::filesystem::path(wxStandardPaths::Get().GetUserLocalDataDir().utf8_string());
#endif
}

bool is_own_page(const wxString& url) {
    return url.StartsWith(PageSchemeHandler::origin) || url == wxWebViewDefaultURLStr;
}

}  // namespace

Application::Application(int& argc, char** argv)
    : bridge_(draw_bridge_key()),
      tasks_(async_workers),
      context_{registry_, [this](std::function<void()> task) { tasks_.post(std::move(task)); },
               &platform::system_serial_ports(), &platform::system_clock(), [this] { request_quit(); }} {
    context_.choose_save_path = choose_save_path;
    context_.choose_open_path = choose_open_path;
    wxApp::SetInstance(new ShellApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) fatal("error: the GUI toolkit cannot start");
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxICOHandler);

    context_.upload_progress = [this](const UploadProgress& progress) { report_upload_progress(progress); };
    // The page hears the upload's result next; a progress event still waiting would come after it.
    context_.upload_ended = [this] { upload_progress_.drop(); };
    upload_progress_timer_ = std::make_unique<wxTimer>();
    upload_progress_timer_->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { send_upload_progress(); });
}

Application::~Application() = default;

void Application::build(const AppConfig& config) {
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault)) fatal("error: no web view engine is available");

    // The web engine keeps the page's storage in a folder named after the program,
    // so the name is fixed here rather than taken from the executable's file name.
#ifdef __WXGTK__
    g_set_prgname(config.identifier.c_str());
    g_set_application_name(config.product_name.c_str());
#endif
    wxTheApp->SetAppName(config.identifier);
    wxTheApp->SetAppDisplayName(config.product_name);
    context_.data_folder = web_view_data_folder(config);

    auto* frame = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(config.window.title), wxDefaultPosition,
                              wxDefaultSize, wxDEFAULT_FRAME_STYLE, wxString::FromUTF8(config.window.label));
    frame->SetIcons(packed_icon());

    webview_ = wxWebView::New();
    // Created on no page at all: the page entry is loaded once the bridge is in,
    // without an about:blank navigation before it.
    if (!webview_->Create(frame, wxID_ANY, wxString()))
        fatal("error: the web view cannot be created");
    webview_->EnableContextMenu(false);
    webview_->EnableAccessToDevTools(false);
    webview_->RegisterHandler(wxSharedPtr<wxWebViewHandler>(new PageSchemeHandler));
    if (!add_message_handler() ||
        !webview_->AddUserScript(wxString::FromUTF8(bridge_.page_script()), wxWEBVIEW_INJECT_AT_DOCUMENT_START))
        fatal("error: the page bridge cannot be installed");
    webview_->Bind(wxEVT_WEBVIEW_NAVIGATING, [](wxWebViewEvent& event) {
        if (!is_own_page(event.GetURL())) event.Veto();
    });
    frame_ = frame;
    frame->Bind(wxEVT_DESTROY, [this, frame](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == frame) {
            frame_ = nullptr;
            webview_ = nullptr;
        }
        event.Skip();
    });

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(webview_, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->SetClientSize(frame->FromDIP(wxSize(config.window.width, config.window.height)));
    frame->SetMinClientSize(frame->FromDIP(wxSize(config.window.min_width, config.window.min_height)));
    frame->Centre();

    webview_->LoadURL(wxString::FromUTF8(PageSchemeHandler::origin + config.page_entry));
    frame->Show();
    frame->Raise();
}

#ifdef __WXGTK__
// Straight through WebKit: wxWebView's AddScriptMessageHandler also runs a script in
// the still empty view and spins the event loop until the web process answers, which
// holds the page's navigation back and takes the CPU from the starting engine.
bool Application::add_message_handler() {
    auto* manager = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(webview_->GetNativeBackend()));
    const std::string signal = "script-message-received::" + std::string(InvokeBridge::message_handler);
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result,
                                                             gpointer application) {
                         char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
                         static_cast<Application*>(application)->receive(text ? text : "");
                         g_free(text);
                     }),
                     this);
    return webkit_user_content_manager_register_script_message_handler(
        manager, std::string(InvokeBridge::message_handler).c_str());
}
#else
bool Application::add_message_handler() {
    webview_->Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED,
                   [this](wxWebViewEvent& event) { receive(event.GetString().utf8_string()); });
    return webview_->AddScriptMessageHandler(
        wxString(InvokeBridge::message_handler.data(), InvokeBridge::message_handler.size()));
}
#endif

void Application::show_window() {
    wxTheApp->CallAfter([this] {
        if (!frame_) return;
        frame_->Show();
        frame_->Iconize(false);
        frame_->Raise();
    });
}

// Leaves the loop even with the window open; the caller ends the process.
void Application::request_quit() {
    quit_requested_ = true;
    wxTheApp->ExitMainLoop();
}

Application::RunEnd Application::run() {
    wxTheApp->OnRun();
    return quit_requested_ ? RunEnd::quit_requested : RunEnd::window_closed;
}

void Application::receive(std::string_view message) {
    auto accepted = bridge_.accept(message);
    if (!accepted) return;  // not from our page: refused, unanswered
    if (std::holds_alternative<PageReady>(*accepted)) {
        // A page has just loaded: it knows nothing of the states yet.
        for (const auto& [name, payload] : states_) send_event(name, payload);
        return;
    }
    auto& call = std::get<PageCall>(*accepted);
    const auto id = call.id;
    auto responder = std::make_shared<Responder>([this, id](bool resolved, std::string payload) {
        // Completions may come from workers; the page is only touched on the UI thread.
        wxTheApp->CallAfter([this, id, resolved, payload = std::move(payload)] { complete(id, resolved, payload); });
    });
    if (!handler_ || !handler_(call.command, call.args, responder, context_))
        responder->reject(InvokeBridge::not_found(call.command));
}

void Application::complete(std::uint64_t id, bool resolved, const std::string& payload) {
    run_in_page(bridge_.completion_script(id, resolved, payload));
}

void Application::publish_state(std::string name, const nlohmann::ordered_json& value) {
    auto payload = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    wxTheApp->CallAfter([this, name = std::move(name), payload = std::move(payload)] {
        send_event(name, payload);
        states_.insert_or_assign(name, payload);
    });
}

void Application::report_upload_progress(const UploadProgress& progress) {
    const nlohmann::json event{{"written", progress.lines_written},
                               {"total", progress.total_lines},
                               {"timeLeftMs", progress.time_left.count()}};
    const auto due = upload_progress_.offer(event.dump(), std::chrono::steady_clock::now());
    if (!due) return;  // the send already due carries this value
    wxTheApp->CallAfter([this, due = *due] {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
        if (wait.count() > 0)
            upload_progress_timer_->StartOnce(static_cast<int>(wait.count()));
        else
            send_upload_progress();
    });
}

void Application::send_upload_progress() {
    if (auto payload = upload_progress_.take(std::chrono::steady_clock::now()))
        send_event("uploadProgress", *payload);
}

void Application::send_event(std::string_view name, const std::string& payload) {
    run_in_page(bridge_.event_script(name, payload));
}

// Events and completions go to the page the window shows; with no window they are dropped.
void Application::run_in_page(const std::string& script) {
    if (!webview_) return;
#ifdef __WXGTK__
    // Straight to the engine, without RunScriptAsync's wrapper and the result it
    // sends back: cheap enough for every event and completion.
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(webview_->GetNativeBackend()), script.data(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr, nullptr, nullptr, nullptr);
#else
    webview_->RunScriptAsync(wxString::FromUTF8(script));
#endif
}

}  // namespace zezo::shell
