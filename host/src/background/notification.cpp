/*
 * Writes the message to standard error first, so it appears there even without a session bus, then
 * posts it to the desktop's notification server.
 */
#include "background/notification.h"

#include <cstdio>

#include <gio/gio.h>

namespace zezo::background {

void notify(const Notification& notification) {
    std::fprintf(stderr, "%s: %s %s\n", notification.application.c_str(), notification.summary.c_str(),
                 notification.body.c_str());
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return;
    g_dbus_connection_set_exit_on_close(bus, FALSE);  // the listener outlives the bus
    // No callback means no answer is awaited. The 0 replaces no earlier notification, the two
    // nulls are empty lists of actions and hints, and -1 leaves the expiry to the server.
    g_dbus_connection_call(
        bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
        "Notify",
        g_variant_new("(susssasa{sv}i)", notification.application.c_str(), 0U, notification.icon_name.c_str(),
                      notification.summary.c_str(), notification.body.c_str(), nullptr, nullptr, -1),
        nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
    g_object_unref(bus);
}

}  // namespace zezo::background
