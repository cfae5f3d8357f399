#pragma once
// Our web-view shell: one window whose whole content is the packed page, a bridge
// that carries the page's command calls to one handler and the host's events to the
// page, the shared-state registry, and worker threads for asynchronous commands.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "responder.h"
#include "layout_upload.h"
#include "shell/app_config.h"
#include "shell/event_throttle.h"
#include "shell/invoke_bridge.h"
#include "shell/task_runner.h"
#include "state_registry.h"

class wxFrame;
class wxTimer;
class wxWebView;

namespace zezo::shell {

class Application {
public:
    using CommandHandler =
        std::function<bool(std::string_view command, const nlohmann::json& args,
                           const std::shared_ptr<Responder>& responder, const CommandContext& context)>;

    // Call first, before any thread runs: sets the environment the web engine starts
    // with, then starts the GUI toolkit, which sets variables of its own as it starts
    // (a variable set while another thread reads the environment can crash that
    // thread). The toolkit's own texts are in `language`, the host's (see
    // toolkit_language.h). When the toolkit cannot start (no display), the start
    // fails (exit 1).
    static void start_toolkit(const AppConfig& config, std::string_view language, int& argc, char** argv);

    // Needs the toolkit started.
    Application();

    StateRegistry& state() { return registry_; }
    void set_command_handler(CommandHandler handler) { handler_ = std::move(handler); }

    ~Application();

    // Creates the window and loads the page entry; the start fails (exit 1) when the
    // page bridge cannot be installed. False, with the window not made, when the web
    // engine is missing or cannot start: a message has told the user what went wrong
    // and what to do.
    bool build(const AppConfig& config);

    enum class RunEnd { window_closed, quit_requested };

    // Runs the event loop until the window is closed or a command asks to quit.
    RunEnd run();

    // Shows the window, raised above others. Safe to call from any thread.
    void show_window(const std::string& activation_token = {});

    // Tells the page the new value of a state it follows (event `name`), and tells
    // it again each time a page loads. Safe to call from any thread; the page hears
    // the values in the order they were given.
    void publish_state(std::string name, const nlohmann::ordered_json& value);

    // Tells the page of one event `name` (dropped while no page is shown). Safe to
    // call from any thread.
    void publish_event(std::string name, const nlohmann::ordered_json& value);

    // Tells the page of an activity event it has heard of, changed again (a count of
    // ignored lines): at most one every 250 ms, the latest, so that a pad flooding the
    // port does not flood the page. Safe to call from any thread.
    void publish_activity_change(const nlohmann::ordered_json& event);

private:
    void request_quit();
    void receive(std::string_view message);
    void complete(std::uint64_t id, bool resolved, const std::string& payload);
    void send_event(std::string_view name, const std::string& payload);
    void run_in_page(const std::string& script);
    // Events of one name paced to the page (see EventThrottle), from any thread.
    struct PacedEvents {
        PacedEvents(std::string name, std::chrono::milliseconds interval);
        ~PacedEvents();  // where wxTimer is known
        std::string name;
        EventThrottle throttle;
        std::unique_ptr<wxTimer> timer;
    };
    void offer_paced(PacedEvents& paced, std::string payload);
    void send_paced(PacedEvents& paced);

    StateRegistry registry_;
    CommandHandler handler_;
    InvokeBridge bridge_;
    TaskRunner tasks_;
    CommandContext context_;
    std::map<std::string, std::string, std::less<>> states_;  // UI thread only
    PacedEvents upload_progress_{"uploadProgress", std::chrono::milliseconds(100)};
    PacedEvents activity_changes_{"activity", std::chrono::milliseconds(250)};
    wxFrame* frame_ = nullptr;      // null once the window is gone
    wxWebView* webview_ = nullptr;  // owned by its window; null once the window is gone
    bool quit_requested_ = false;
};

}  // namespace zezo::shell
