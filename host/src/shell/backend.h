#pragma once
// What the shell does differently per toolkit and web engine: one file per backend
// (backend_gtk.cpp: WebKitGTK; backend_msw.cpp: Edge WebView2), chosen in the build.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "result.h"
#include "shell/app_config.h"

class wxTopLevelWindow;
class wxWebView;

namespace zezo::shell::backend {

// The folder in which the web engine keeps the page's data (its local storage among
// them), named after the identifier.
std::filesystem::path data_folder(const AppConfig& config);

// The wxWebView backend to create.
const char* engine();

// The page's own origin ("scheme://host/"). It never changes between runs: the engine
// keeps the page's local storage (the stored layout, the draft) by origin.
std::string_view page_origin();

// Serves the packed page files under page_origin(), from memory; nothing else there.
void serve_page(wxWebView& view);

// Whether the engine can start; a failure is what to tell the user: what went wrong
// (the engine missing: how to get it) and what to do.
Result<void> check_engine(const AppConfig& config);

// First thing, before any thread runs: what the engine reads from the environment
// when it starts its processes (WebView2: where the page's storage lives).
void prepare_environment(const AppConfig& config);

// Before the web view exists (WebKitGTK): tells the engine where the page's storage
// lives, a folder named after the identifier, whatever the executable is called.
void prepare_engine(const AppConfig& config);

// Before the page loads: gives the page the font families the desktop has, so that
// its first layout skips the engine's lookups of the others (see page_fonts.h).
void prepare_page_fonts(wxWebView& view);

// Printing from the page (its "Print layout…") goes through the engine's print support
// and the system's print dialog. On WebKitGTK, BRENVIK_ZEZO_PRINT_SETTINGS may name a
// GTK print settings key file ("Print Settings" and "Page Setup" groups): the page
// then prints with those settings at once, without the dialog (the whole-app tests
// print to a PDF file this way).
void prepare_printing(wxWebView& view);

// The page's alert, confirm and prompt go to show_script_dialog (script_dialogs.h),
// titled `title`, in place of the engine's own dialogs.
void prepare_script_dialogs(wxWebView& view, const std::string& title);

// Once the page has loaded and its first calls are answered, the memory the start-up
// freed goes back to the system (WebKitGTK: the C library keeps it otherwise).
void prepare_memory_release(wxWebView& view);

// Hands the page's messages to the handler of that name to `receive`, on the UI
// thread. False when the engine refuses the handler.
bool add_message_handler(wxWebView& view, std::string_view name, std::function<void(std::string_view)> receive);

// Brings the shown window to the front. With the activation token of the start that
// asked for it (see SingleInstance::serve), the desktop lets it take the focus and
// ends that start's launch feedback (the busy cursor, the launching entry).
void raise_window(wxTopLevelWindow& window, const std::string& activation_token);

// Runs a script in the page, from the UI thread, without waiting for its result.
void run_script(wxWebView& view, const std::string& script);

}  // namespace zezo::shell::backend
