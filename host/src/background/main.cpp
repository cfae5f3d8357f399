// Brenvik Zezo in the background: the device listener and a status icon, with no
// window toolkit and no web engine in memory. The window program becomes this
// program when its window closes in background mode, and this program becomes the
// window program again to open the window; the process, its single-instance claim
// and the pad's unread bytes carry over.

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <glib.h>

#include "background/listener_owner.h"
#include "background/notification.h"
#include "background/status_icon.h"
#include "activity_text.h"
#include "i18n/languages.h"
#include "i18n/translation.h"
#include "platform/single_instance.h"

namespace {

// Runs `task` on the main loop, from any thread.
void on_main_loop(std::function<void()> task) {
    auto* boxed = new std::function<void()>(std::move(task));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// The reason the window program gave when it could not open the window and sent
// the process back here (see ../main.cpp); nothing otherwise.
std::optional<std::string> window_failure(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == "--window-failed") return argv[i + 1];
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    zezo::i18n::use_saved_language();
    auto instance = zezo::platform::SingleInstance::claim();
    if (!instance) return EXIT_SUCCESS;  // the running instance shows its window

    // The system reaps our children: the web engine's processes of the window program
    // this process was, and the starters of launched programs. Those that ended before
    // now are collected here.
    std::signal(SIGCHLD, SIG_IGN);
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }

    zezo::background::ListenerOwner owner(*instance);
    const auto open_window = [&owner] { owner.open_window(); };
    const auto quit = [] { std::_Exit(EXIT_SUCCESS); };

    zezo::background::StatusIcon icon({.id = "com.brenvik.zezo",
                                       .title = "Brenvik Zezo",
                                       .icon_name = "com.brenvik.zezo",
                                       .open_label = zezo::_("Open Brenvik Zezo"),
                                       .quit_label = zezo::_("Quit")},
                                      open_window, quit);
    owner.watch_connected([&icon](bool connected) {
        on_main_loop(
            [&icon, connected] { icon.set_tooltip(connected ? zezo::_("Connected") : zezo::_("Disconnected")); });
    });
    owner.watch_failed_launches([](const std::string& words) {
        zezo::background::notify({.application = "Brenvik Zezo",
                                  .icon_name = "com.brenvik.zezo",
                                  .summary = zezo::launch_failed_summary(),
                                  .body = words});
    });
    owner.serve([&owner](const std::string& token) { on_main_loop([&owner, token] { owner.open_window(token); }); });
    if (const auto reason = window_failure(argc, argv))
        zezo::background::notify(
            {.application = "Brenvik Zezo",
             .icon_name = "com.brenvik.zezo",
             .summary = zezo::_("The window could not open."),
             // TRANSLATORS: {reason} is why, in the system's or the toolkit's words.
             .body = zezo::format(zezo::_("Brenvik Zezo goes on listening to the pad in the background. ({reason})"),
                                  {{"reason", *reason}})});

    g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
