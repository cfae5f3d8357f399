#include "shell/application.h"

#include <cstdio>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/iconbndl.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/msgdlg.h>
#include <wx/mstream.h>
#include <wx/sizer.h>
#include <wx/timer.h>
#include <wx/webview.h>

#include "fatal.h"
#include "i18n/translation.h"
#include "platform/system_languages.h"
#include "settings_store.h"
#include "shell/backend.h"
#include "shell/file_dialogs.h"
#include "shell/packed_files.h"
#include "shell/toolkit_language.h"

namespace zezo::shell {

namespace {

// What the page speaks from its first drawing: the settings' choice, else the system's.
nlohmann::json page_language_of(const SettingsStore* settings) {
    return {{"chosen", settings ? settings->get().language : ""}, {"system", platform::system_languages()}};
}

constexpr unsigned async_workers = 2;

class ShellApp : public wxApp {
public:
    // The inherited OnInit parses the command line and can refuse to start over an option it does
    // not know; this one leaves the arguments alone.
    bool OnInit() override { return true; }
};

// An image that cannot be unpacked or decoded is skipped, so the bundle may come back smaller, or
// empty, and the window still opens.
wxIconBundle packed_icons() {
    wxIconBundle icons;
    for (const auto& file : icon_files()) {
        const auto bytes = unpack(file);
        if (!bytes) continue;
        wxMemoryInputStream stream(bytes->data(), bytes->size());
        const wxImage image(stream, wxBITMAP_TYPE_PNG);
        if (!image.IsOk()) continue;
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(image));
        icons.AddIcon(icon);
    }
    return icons;
}

// A value's JSON text for the page; text that is not UTF-8 cannot stop an event.
std::string event_text(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool is_own_page(const wxString& url) {
    const auto origin = backend::page_origin();
    return url.StartsWith(wxString::FromUTF8(origin.data(), origin.size())) || url == wxWebViewDefaultURLStr;
}

}  // namespace

void Application::start_toolkit(const AppConfig& config, std::string_view language, int& argc, char** argv) {
    backend::prepare_environment(config);
    prepare_toolkit_language(language);
    wxApp::SetInstance(new ShellApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) fail_start(_("the GUI toolkit cannot start"));
    use_toolkit_language(language);
    wxImage::AddHandler(new wxPNGHandler);
}

Application::Application()
    : bridge_(draw_bridge_key()),
      tasks_(async_workers),
      context_{registry_, [this](std::function<void()> task) { tasks_.post(std::move(task)); },
               &platform::system_serial_ports(), &platform::system_clock(), [this] { request_quit(); }} {
    context_.choose_save_path = choose_save_path;
    context_.choose_open_path = choose_open_path;
    context_.choose_program_path = choose_program_path;
    context_.language_changed = [](const std::string& language) { use_toolkit_language(language); };

    // From the upload's thread; the page hears at most one "uploadProgress" per interval.
    context_.upload_progress = [this](const UploadProgress& progress) {
        offer_paced(upload_progress_, nlohmann::json{{"written", progress.lines_written},
                                                     {"total", progress.total_lines},
                                                     {"timeLeftMs", progress.time_left.count()}}
                                          .dump());
    };
    // The page hears the upload's result next; a progress event still waiting would come after it.
    context_.upload_ended = [this] { upload_progress_.throttle.drop(); };
    // Heard before the upload's result, which the page then shows with it.
    context_.backup_failed = [this](const std::string& reason) {
        auto payload = nlohmann::json(reason).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        wxTheApp->CallAfter([this, payload = std::move(payload)] { send_event("backupFailed", payload); });
    };
    for (auto* paced : {&upload_progress_, &activity_changes_})
        paced->timer->Bind(wxEVT_TIMER, [this, paced](wxTimerEvent&) { send_paced(*paced); });
}

// Defined here because deleting the timer needs the complete wxTimer type, which the header only
// declares.
Application::~Application() = default;

bool Application::build(const AppConfig& config) {
    // Told on standard error as well, for whoever started the program from a terminal.
    const auto refuse = [&config](const std::string& problem) {
        std::fprintf(stderr, "error: %s\n", problem.c_str());
        wxMessageBox(wxString::FromUTF8(problem), wxString::FromUTF8(config.product_name), wxOK | wxICON_ERROR);
        return false;
    };
    if (const auto engine = backend::check_engine(config); !engine) return refuse(engine.error());

    // Names fixed here, not taken from the executable's file name: the engine's
    // storage folder goes by them.
    backend::prepare_engine(config);
    wxTheApp->SetAppName(config.identifier);
    wxTheApp->SetAppDisplayName(config.product_name);
    context_.data_folder = backend::data_folder(config);

    auto* frame = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(config.window.title), wxDefaultPosition,
                              wxDefaultSize, wxDEFAULT_FRAME_STYLE, wxString::FromUTF8(config.window.label));
    frame->SetIcons(packed_icons());

    webview_ = wxWebView::New(backend::engine());
    // Created on no page at all: the page entry is loaded once the bridge is in,
    // without an about:blank navigation before it.
    if (!webview_->Create(frame, wxID_ANY, wxString())) {
        frame->Destroy();
        webview_ = nullptr;
        return refuse(zezo::format(_("The web view cannot be created.\n\nStart {program} again."),
                                   {{"program", config.product_name}}));
    }
    webview_->EnableContextMenu(false);
    webview_->EnableAccessToDevTools(false);
    backend::serve_page(*webview_);
    backend::prepare_page_fonts(*webview_);
    backend::prepare_printing(*webview_);
    backend::prepare_script_dialogs(*webview_, config.product_name);
    backend::prepare_memory_release(*webview_);
    if (!backend::add_message_handler(*webview_, InvokeBridge::message_handler,
                                      [this](std::string_view message) { receive(message); }) ||
        !webview_->AddUserScript(
            wxString::FromUTF8(bridge_.page_script(page_language_of(registry_.get<SettingsStore>().get()))),
            wxWEBVIEW_INJECT_AT_DOCUMENT_START))
        fail_start(_("the page bridge cannot be installed"));
    // Skipped on, so that the backend's own handlers of the event also see it.
    webview_->Bind(wxEVT_WEBVIEW_NAVIGATING, [](wxWebViewEvent& event) {
        if (!is_own_page(event.GetURL())) event.Veto();
        event.Skip();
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

    webview_->LoadURL(wxString::FromUTF8(std::string(backend::page_origin()) + config.page_entry));
    frame->Show();
    frame->Raise();
    return true;
}

void Application::show_window(const std::string& activation_token) {
    wxTheApp->CallAfter([this, activation_token] {
        if (!frame_) return;
        frame_->Show();
        frame_->Iconize(false);
        backend::raise_window(*frame_, activation_token);
    });
}

// Leaves the loop even with the window open; the caller ends the process.
void Application::request_quit() {
    quit_requested_ = true;
    wxTheApp->ExitMainLoop();
}

Application::RunEnd Application::run() {
    wxTheApp->OnRun();
    // The loop returns in the same way for both endings; only the flag tells them apart.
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
    // Copied because the answer may come after this method has returned, when the call it refers
    // to is gone.
    const auto id = call.id;
    auto responder = std::make_shared<Responder>([this, id](bool resolved, std::string payload) {
        // Completions may come from workers; the page is only touched on the UI thread.
        wxTheApp->CallAfter([this, id, resolved, payload = std::move(payload)] { complete(id, resolved, payload); });
    });
    // A missing handler and one that returns false end alike, in a rejection. A handler that
    // returns true may keep the responder and answer later.
    if (!handler_ || !handler_(call.command, call.args, responder, context_))
        responder->reject(InvokeBridge::not_found(call.command));
}

void Application::complete(std::uint64_t id, bool resolved, const std::string& payload) {
    run_in_page(bridge_.completion_script(id, resolved, payload));
}

void Application::publish_state(std::string name, const nlohmann::ordered_json& value) {
    auto payload = event_text(value);
    wxTheApp->CallAfter([this, name = std::move(name), payload = std::move(payload)] {
        send_event(name, payload);
        states_.insert_or_assign(name, payload);
    });
}

void Application::publish_event(std::string name, const nlohmann::ordered_json& value) {
    auto payload = event_text(value);
    wxTheApp->CallAfter([this, name = std::move(name), payload = std::move(payload)] { send_event(name, payload); });
}

Application::PacedEvents::PacedEvents(std::string name, std::chrono::milliseconds interval)
    : name(std::move(name)), throttle(interval), timer(std::make_unique<wxTimer>()) {}

Application::PacedEvents::~PacedEvents() = default;

void Application::publish_activity_change(const nlohmann::ordered_json& event) {
    offer_paced(activity_changes_, event_text(event));
}

void Application::offer_paced(PacedEvents& paced, std::string payload) {
    const auto due = paced.throttle.offer(std::move(payload), std::chrono::steady_clock::now());
    if (!due) return;  // the send already due carries this value
    wxTheApp->CallAfter([this, &paced, due = *due] {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
        if (wait.count() > 0)
            paced.timer->StartOnce(static_cast<int>(wait.count()));
        else
            send_paced(paced);
    });
}

void Application::send_paced(PacedEvents& paced) {
    if (auto payload = paced.throttle.take(std::chrono::steady_clock::now())) send_event(paced.name, *payload);
}

void Application::send_event(std::string_view name, const std::string& payload) {
    run_in_page(bridge_.event_script(name, payload));
}

// Events and completions go to the page the window shows; with no window they are dropped.
void Application::run_in_page(const std::string& script) {
    if (!webview_) return;
    backend::run_script(*webview_, script);
}

}  // namespace zezo::shell
