#pragma once
// The background program's notification-area icon on Windows (Shell_NotifyIconW,
// version 4), owned by a hidden window of its own, with Win32 alone. A left click
// opens the window; the context menu offers open and quit. Explorer forgets every
// icon when it restarts: the icon is added again when the taskbar comes back.
// Lives on the thread that creates it, which runs its message loop (run()).

#include <windows.h>

#include <functional>
#include <string>

namespace zezo::background {

struct TrayIconConfig {
    std::wstring window_class;  // the hidden window's class
    std::wstring open_label;    // the menu's first item
    std::wstring quit_label;    // the menu's last item
};

class TrayIcon {
public:
    TrayIcon(TrayIconConfig config, HICON icon, std::function<void()> open, std::function<void()> quit);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // The text shown when the pointer rests on the icon.
    void set_tooltip(const std::wstring& text);

    // A notification from the icon (a balloon, or a toast on Windows 10 and 11).
    void notify(const std::wstring& title, const std::wstring& text);

    // Runs `task` on the icon's thread, from any thread.
    void post(std::function<void()> task);

    // Handles the thread's messages until the process ends.
    void run();

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    void add();
    void show_menu(POINT at);

    TrayIconConfig config_;
    HICON icon_;
    std::function<void()> open_;
    std::function<void()> quit_;
    std::wstring tooltip_;
    UINT taskbar_created_ = 0;
    HWND window_ = nullptr;
};

}  // namespace zezo::background
