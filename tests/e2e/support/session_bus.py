"""A private D-Bus session bus, and the tray's side of a StatusNotifierItem with its
dbusmenu menu, as a desktop panel would speak to them."""

import os
import subprocess

from gi.repository import Gio, GLib

ITEM_PREFIX = "org.kde.StatusNotifierItem-"


class SessionBus:
    def __init__(self, address=None, runtime=None):
        """On `address` (a socket path, so that a restarted bus is found at it again), or
        on one the daemon picks. With `runtime`, the services the bus starts keep their
        sockets in that folder (the accessibility bus, which is otherwise the user's
        own and shared with every other test)."""
        self.address = address
        self.env = {**os.environ, "XDG_RUNTIME_DIR": runtime} if runtime else None
        self._start()

    def _start(self):
        self.process = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                         *([f"--address={self.address}"] if self.address else [])],
                                        env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.process.stdout.readline().strip()
        if not self.address:
            raise RuntimeError("dbus-daemon did not start")
        self.connection = Gio.DBusConnection.new_for_address_sync(
            self.address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)

    def close(self):
        self.connection.close_sync(None)
        self.process.terminate()
        self.process.wait(10)
        self.process.stdout.close()

    def restart(self):
        """Ends the bus, as a crash or restart of the daemon would, and starts a new one
        at the same address."""
        self.close()
        self.address = self.address.split(",")[0]  # without the daemon's guid
        self._start()

    def call(self, name, path, interface, method, parameters=None, reply=None):
        return self.connection.call_sync(name, path, interface, method, parameters,
                                         GLib.VariantType(reply) if reply else None,
                                         Gio.DBusCallFlags.NONE, 5000, None).unpack()

    def status_items(self):
        names = self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames")[0]
        return [name for name in names if name.startswith(ITEM_PREFIX)]

    def item_property(self, item, name):
        return self.call(item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                         GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", name)))[0]

    def menu_labels(self, item):
        """{label: id} of the item's menu entries."""
        menu = self.item_property(item, "Menu")
        _, (_, _, children) = self.call(item, menu, "com.canonical.dbusmenu", "GetLayout",
                                        GLib.Variant("(iias)", (0, -1, [])))
        return {properties.get("label"): entry_id for entry_id, properties, _ in children}

    def click(self, item, label):
        """Activates the menu entry with this label, as a click in the tray's menu does."""
        menu = self.item_property(item, "Menu")
        entry = self.menu_labels(item)[label]
        self.call(item, menu, "com.canonical.dbusmenu", "Event",
                  GLib.Variant("(isvu)", (entry, "clicked", GLib.Variant("i", 0), 0)))
