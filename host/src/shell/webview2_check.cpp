/*
 * Tries the engine in the order a real start needs: loader library, installed runtime, environment
 * on the data folder, then a view in a hidden window. Each stage needs the one before it, and the
 * first failure returns with a message for the user. Environment and view complete asynchronously,
 * so their handlers store a result and set a flag while this thread pumps messages until the flag
 * is set. The calling thread therefore needs to be one that may run a message loop.
 */
#include "shell/webview2_check.h"

#include <cstdio>

#include "i18n/translation.h"
#include "platform/windows/error.h"
#include "shell/webview2_com.h"

namespace zezo::shell {

namespace {

using GetVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

constexpr const char* runtime_download = "https://developer.microsoft.com/microsoft-edge/webview2/";

// Drops the system text's closing periods and spaces because the callers' sentences go on after
// it: "Access is denied." with 0x80070005 becomes "Access is denied (0x80070005)". Without a
// system text only the code is shown.
std::string described(HRESULT error) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(error));
    std::string text = platform::windows_error_text(static_cast<unsigned long>(error));
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    return text.empty() ? std::string("error ") + code : text + " (" + code + ")";
}

// A function of the loader, or null. Through void (*)(): GetProcAddress's type says nothing of the function's.
template <class Function>
Function loader_function(HMODULE loader, const char* name) {
    // A library that did not load gives null functions, so the caller's one check covers both a
    // missing file and a missing export.
    if (!loader) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(loader, name)));
}

// The engine completes on this thread's message loop.
void run_messages_until(const bool& done) {
    // The handler that sets the flag runs inside DispatchMessageW on this same thread, so a plain
    // bool is enough. GetMessageW returns 0 for WM_QUIT and -1 on an error; either ends the wait
    // with the flag still false.
    MSG message;
    while (!done && GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// A hidden window to open the trial view in.
struct HiddenWindow {
    // Created without WS_VISIBLE, so it never shows; it exists because a controller needs a parent
    // window.
    HWND handle =
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ~HiddenWindow() {
        if (handle) DestroyWindow(handle);
    }
};

}  // namespace

Result<void> check_webview2(const std::string& product, const std::filesystem::path& data_folder) {
    using namespace webview2;
    // Found as wx finds it, beside the program; kept loaded for wx, which loads it again.
    HMODULE loader = LoadLibraryW(L"WebView2Loader.dll");
    const auto get_version = loader_function<GetVersion>(loader, "GetAvailableCoreWebView2BrowserVersionString");
    const auto create_environment =
        loader_function<CreateEnvironment>(loader, "CreateCoreWebView2EnvironmentWithOptions");
    if (!get_version || !create_environment)
        return Failure{
            format(_("{program} cannot start its web engine: WebView2Loader.dll is missing from its folder or "
                     "damaged.\n\nUnpack {program} again, the whole folder, and start it from there."),
                   {{"program", product}})};

    LPWSTR version = nullptr;
    // Only whether a version comes back matters, not which. The string is the caller's to free,
    // and CoTaskMemFree accepts null, so one call serves both outcomes.
    const HRESULT found = get_version(nullptr, &version);
    const bool installed = SUCCEEDED(found) && version;
    CoTaskMemFree(version);
    if (!installed)
        return Failure{format(_("{program} needs the Microsoft Edge WebView2 Runtime, which is not installed on this "
                                "computer.\n\nGet it from Microsoft: {address}"),
                              {{"program", product}, {"address", std::string(runtime_download)}})};

    const std::string retry =
        "\n\n" +
        format(_("Start {program} again; if this keeps happening, restart the computer."), {{"program", product}});
    bool environment_done = false;
    // Stays in place if the message loop ends before the handler has run, so that case is reported
    // as a failure too.
    HRESULT environment_result = E_FAIL;
    Ref<ICoreWebView2Environment> environment;
    auto environment_created =
        make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>(
            IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
            [&](HRESULT result, ICoreWebView2Environment* created) {
                // Success without an object becomes E_POINTER, so a success code here guarantees a
                // usable pointer.
                environment_result = SUCCEEDED(result) && !created ? E_POINTER : result;
                if (SUCCEEDED(environment_result)) {
                    // The argument is only lent for the length of the callback; this reference is
                    // the one that the Ref releases later.
                    created->AddRef();
                    environment.reset(created);
                }
                environment_done = true;
                return S_OK;
            });
    const HRESULT started = create_environment(nullptr, data_folder.c_str(), nullptr, environment_created.get());
    if (FAILED(started))
        return Failure{format(_("{program} cannot start the Microsoft Edge WebView2 Runtime: {reason}."),
                              {{"program", product}, {"reason", described(started)}}) +
                       retry};
    // The handler writes to this function's locals by reference, and they must still exist when it
    // runs.
    run_messages_until(environment_done);
    if (!environment)
        return Failure{format(
            _("{program}'s web engine cannot use its data folder, {folder}: {reason}.\n\nCheck that the "
              "folder exists or can be made, and can be written to; then start {program} again."),
            {{"program", product}, {"folder", data_folder.string()}, {"reason", described(environment_result)}})};

    HiddenWindow window;
    bool view_done = false;
    HRESULT view_result = E_FAIL;
    auto view_created =
        make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>(
            IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
            [&](HRESULT result, ICoreWebView2Controller* controller) {
                view_result = SUCCEEDED(result) && !controller ? E_POINTER : result;
                // The trial is over once a controller exists, so it is closed at once and no
                // reference is kept.
                if (SUCCEEDED(view_result)) controller->Close();
                view_done = true;
                return S_OK;
            });
    HRESULT opened = window.handle ? environment->CreateCoreWebView2Controller(window.handle, view_created.get())
                                   : HRESULT_FROM_WIN32(GetLastError());
    if (SUCCEEDED(opened)) {
        run_messages_until(view_done);
        // Up to here the value said only that the request was taken; the handler's result now
        // replaces it, so one check below covers a missing window, a refused request and a failed
        // creation.
        opened = view_result;
    }
    if (FAILED(opened))
        return Failure{format(_("{program}'s web engine cannot open its view: {reason}."),
                              {{"program", product}, {"reason", described(opened)}}) +
                       retry};
    return {};
}

}  // namespace zezo::shell
