#pragma once
// Starting the program when the user logs in. On Linux a desktop entry in the XDG
// autostart folder; on Windows the value "Brenvik Zezo" under
// HKCU\Software\Microsoft\Windows\CurrentVersion\Run.

#include <filesystem>
#include <string>

#include "result.h"

namespace zezo::platform {

class LoginItem {
public:
    virtual ~LoginItem() = default;
    // Makes the session start `executable --background` at login. An entry that
    // says anything else (the program has moved) is rewritten; one that already
    // says exactly this is left alone. A failure is its description.
    virtual Result<void> enable(const std::filesystem::path& executable) = 0;
    // No entry afterwards; having none to begin with is fine.
    virtual Result<void> disable() = 0;
};

// The session's login items.
LoginItem& system_login_item();

}  // namespace zezo::platform
