#pragma once
// The product's programs, installed side by side (platform::sibling_program finds
// each beside the one that runs). The one the user, the menu entry and the login
// entry start is brenvik-zezo. On Linux that is a small program of its own: it
// answers the commands for scripts and a second start without loading the window's
// libraries, and becomes the window program (exec) only to open the window. On
// Windows brenvik-zezo.exe is the window program itself, and brenvik-zezo.com beside
// it answers the commands in a console.

namespace zezo {

inline constexpr const char* started_program = "brenvik-zezo";
#ifdef _WIN32
inline constexpr const char* window_program = "brenvik-zezo";
#else
inline constexpr const char* window_program = "brenvik-zezo-window";
#endif
inline constexpr const char* background_program = "brenvik-zezo-background";

}  // namespace zezo
