#pragma once
// Our web-view shell: one window whose whole content is the packed page, a bridge
// that carries the page's command calls to one handler, the shared-state
// registry, and worker threads for asynchronous commands.

#include <functional>
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "responder.h"
#include "shell/app_config.h"
#include "shell/invoke_bridge.h"
#include "shell/task_runner.h"
#include "state_registry.h"

class wxFrame;
class wxWebView;

namespace zezo::shell {

class Application {
public:
    using CommandHandler = std::function<bool(std::string_view command, const nlohmann::json& args,
                                              const std::shared_ptr<Responder>& responder,
                                              const CommandContext& context)>;

    // Starts the GUI toolkit; fatal when it cannot start.
    Application(int& argc, char** argv);

    StateRegistry& state() { return registry_; }
    void set_command_handler(CommandHandler handler) { handler_ = std::move(handler); }

    // Creates the window and loads the page entry; fatal on failure.
    void build(const AppConfig& config);

    enum class RunEnd { window_closed, quit_requested };

    // Runs the event loop until the window is closed or a command asks to quit.
    RunEnd run();

    // Shows the window, raised above others. Safe to call from any thread.
    void show_window();

private:
    void request_quit();
    void receive(std::string_view message);
    void complete(std::uint64_t id, bool resolved, const std::string& payload);

    StateRegistry registry_;
    CommandHandler handler_;
    InvokeBridge bridge_;
    TaskRunner tasks_;
    CommandContext context_;
    wxFrame* frame_ = nullptr;      // null once the window is gone
    wxWebView* webview_ = nullptr;  // owned by its window; null once the window is gone
    bool quit_requested_ = false;
};

}  // namespace zezo::shell
