/*
 * Puts an icon in the notification area through a hidden window and turns that window's messages
 * into calls of the two functions given at construction. The icon's events and the tasks boxed by
 * post() both arrive at procedure, which finds the object behind the window and passes them to
 * handle. The creating thread has to be in run() for posted tasks to be executed. The tooltip's
 * text is kept, so add() can offer the complete icon again.
 */
#include "background/tray_icon_windows.h"

#include <shellapi.h>
#include <windowsx.h>

#include <cwchar>
#include <memory>

namespace zezo::background {

namespace {

constexpr UINT icon_id = 1;
constexpr UINT icon_message = WM_APP + 1;
constexpr UINT task_message = WM_APP + 2;
// Counts from 1 because TrackPopupMenuEx returns 0 when the menu closes without a choice.
enum MenuItem : UINT { open_item = 1, quit_item };

NOTIFYICONDATAW icon_data(HWND window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = icon_id;
    return data;
}

}  // namespace

// CreateWindowExW calls procedure before it returns, so taskbar_created_ is registered first;
// add() comes last because the shell knows the icon by its window.
TrayIcon::TrayIcon(TrayIconConfig config, HICON icon, std::function<void()> open, std::function<void()> quit)
    : config_(std::move(config)), icon_(icon), open_(std::move(open)), quit_(std::move(quit)) {
    // A top-level window, though never shown: message-only windows miss the
    // taskbar's broadcast.
    taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = config_.window_class.c_str();
    RegisterClassExW(&window_class);
    window_ = CreateWindowExW(0, config_.window_class.c_str(), L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                              window_class.hInstance, this);
    add();
}

TrayIcon::~TrayIcon() {
    auto data = icon_data(window_);
    Shell_NotifyIconW(NIM_DELETE, &data);
    DestroyWindow(window_);
}

void TrayIcon::add() {
    auto data = icon_data(window_);
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    data.uCallbackMessage = icon_message;
    data.hIcon = icon_;
    // One character less than the array holds: the zeroed data keeps its terminator and a longer
    // text is cut.
    std::wcsncpy(data.szTip, tooltip_.c_str(), std::size(data.szTip) - 1);
    Shell_NotifyIconW(NIM_ADD, &data);
    // Version 4: the menu is asked for with WM_CONTEXTMENU, a click comes as NIN_SELECT.
    data.uVersion = NOTIFYICON_VERSION_4;
    // The version is forgotten along with the icon, so it is set after every NIM_ADD.
    Shell_NotifyIconW(NIM_SETVERSION, &data);
}

void TrayIcon::set_tooltip(const std::wstring& text) {
    tooltip_ = text;
    auto data = icon_data(window_);
    // Under version 4 the shell shows the plain tooltip only with NIF_SHOWTIP.
    data.uFlags = NIF_TIP | NIF_SHOWTIP;
    std::wcsncpy(data.szTip, tooltip_.c_str(), std::size(data.szTip) - 1);
    Shell_NotifyIconW(NIM_MODIFY, &data);
}

void TrayIcon::notify(const std::wstring& title, const std::wstring& text) {
    auto data = icon_data(window_);
    data.uFlags = NIF_INFO;
    data.dwInfoFlags = NIIF_WARNING;
    std::wcsncpy(data.szInfoTitle, title.c_str(), std::size(data.szInfoTitle) - 1);
    std::wcsncpy(data.szInfo, text.c_str(), std::size(data.szInfo) - 1);
    Shell_NotifyIconW(NIM_MODIFY, &data);
}

// The box passes to handle only once the message is queued; if posting fails, it is freed here and
// the task never runs.
void TrayIcon::post(std::function<void()> task) {
    auto boxed = std::make_unique<std::function<void()>>(std::move(task));
    if (PostMessageW(window_, task_message, 0, reinterpret_cast<LPARAM>(boxed.get()))) boxed.release();
}

void TrayIcon::run() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void TrayIcon::show_menu(POINT at) {
    const HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, open_item, config_.open_label.c_str());
    AppendMenuW(menu, MF_STRING, quit_item, config_.quit_label.c_str());
    // Without the foreground the menu would stay open after a click elsewhere.
    SetForegroundWindow(window_);
    const auto chosen = static_cast<UINT>(
        TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, window_, nullptr));
    // An empty message after the menu forces the task switch that lets the next menu open
    // properly.
    PostMessageW(window_, WM_NULL, 0, 0);
    DestroyMenu(menu);
    if (chosen == open_item) open_();
    if (chosen == quit_item) quit_();
}

LRESULT TrayIcon::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == icon_message) {
        // Version 4: the event in the low word, the pointer's place in wparam. Windows
        // (and Wine) also send WM_RBUTTONUP beside WM_CONTEXTMENU: only the latter counts.
        switch (LOWORD(lparam)) {
        case NIN_SELECT:
        case NIN_KEYSELECT: open_(); break;
        // Signed coordinates: left of the main monitor x is negative, so 0xFFF6 means -10.
        case WM_CONTEXTMENU: show_menu({GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam)}); break;
        default: break;
        }
        return 0;
    }
    if (message == task_message) {
        const std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lparam));
        (*task)();
        return 0;
    }
    // A failed registration leaves 0, which is also WM_NULL: without the second test, the message
    // show_menu posts would add the icon again.
    if (message == taskbar_created_ && taskbar_created_ != 0) {
        add();
        return 0;
    }
    return DefWindowProcW(window_, message, wparam, lparam);
}

LRESULT CALLBACK TrayIcon::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<TrayIcon*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        // CreateWindowExW has not returned yet, and handle needs the window for DefWindowProcW.
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<TrayIcon*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return self ? self->handle(message, wparam, lparam) : DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace zezo::background
