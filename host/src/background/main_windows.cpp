// Brenvik Zezo in the background on Windows: the device listener and a
// notification-area icon, with Win32 alone (no wxWidgets, no web engine). The window
// program hands over to this program when its window closes in background mode, and
// this program hands over to the window program to open the window: the claim goes
// with the next program (see platform/windows/single_instance.cpp), the port's unread bytes
// wait in its buffer meanwhile.

#include <windows.h>

#include <charconv>
#include <cstdlib>

#include "background/listener_owner.h"
#include "activity_text.h"
#include "background/tray_icon_windows.h"
#include "i18n/languages.h"
#include "i18n/translation.h"
#include "platform/windows/wide_text.h"
#include "platform/single_instance.h"
#include "platform/windows/wide_text.h"
#include "shell/packed_files.h"

namespace {

int icon_size(const zezo::shell::PackedFile& file) {  // "icon-16.png": 16
    int size = 0;
    const auto digits = file.name.substr(file.name.find('-') + 1);
    std::from_chars(digits.data(), digits.data() + digits.size(), size);
    return size;
}

// The packed window icon in the size the notification area draws (the next larger
// one when there is none of that size).
HICON small_icon() {
    const int wanted = GetSystemMetrics(SM_CXSMICON);
    const zezo::shell::PackedFile* best = nullptr;
    for (const auto& file : zezo::shell::icon_files()) {
        const int size = icon_size(file);
        if (!best || (icon_size(*best) < wanted ? size > icon_size(*best) : size >= wanted && size < icon_size(*best)))
            best = &file;
    }
    if (best) {
        if (auto png = zezo::shell::unpack(*best)) {
            if (const HICON icon =
                    CreateIconFromResourceEx(reinterpret_cast<BYTE*>(png->data()), static_cast<DWORD>(png->size()),
                                             TRUE, 0x00030000, wanted, wanted, LR_DEFAULTCOLOR))
                return icon;
        }
    }
    return LoadIconW(nullptr, IDI_APPLICATION);
}

}  // namespace

int main() {
    zezo::i18n::use_saved_language();
    auto instance = zezo::platform::SingleInstance::claim();
    if (!instance) return EXIT_SUCCESS;  // the running instance shows its window

    zezo::background::ListenerOwner owner(*instance);
    const auto open_window = [&owner] { owner.open_window(); };
    const auto quit = [] { std::_Exit(EXIT_SUCCESS); };

    zezo::background::TrayIcon icon({.window_class = L"com.brenvik.zezo.background",
                                     .open_label = zezo::platform::widen(zezo::_("Open Brenvik Zezo")),
                                     .quit_label = zezo::platform::widen(zezo::_("Quit"))},
                                    small_icon(), open_window, quit);
    owner.watch_connected([&icon](bool connected) {
        icon.post([&icon, connected] {
            icon.set_tooltip(zezo::platform::widen(connected ? zezo::_("Connected") : zezo::_("Disconnected")));
        });
    });
    owner.watch_failed_launches([&icon](const std::string& words) {
        icon.post([&icon, words] {
            icon.notify(zezo::platform::widen(zezo::launch_failed_summary()), zezo::platform::widen(words));
        });
    });
    owner.serve([&](const std::string&) { icon.post(open_window); });
    icon.run();
}
