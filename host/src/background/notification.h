#pragma once
// A message for the user from a program without a window: a desktop notification
// (org.freedesktop.Notifications) where a notification server runs on the session
// bus, and always a line on standard error.

#include <string>

namespace zezo::background {

struct Notification {
    std::string application;  // the product name
    std::string icon_name;    // in the icon theme
    std::string summary;
    std::string body;
};

// Sends the notification without waiting for the server's answer; nothing more
// happens where no server (or no session bus) answers.
void notify(const Notification& notification);

}  // namespace zezo::background
