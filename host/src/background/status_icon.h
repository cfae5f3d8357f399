#pragma once
// The background program's status icon, spoken over D-Bus as a StatusNotifierItem
// with a dbusmenu menu, as current Linux desktops show them, without a GUI toolkit.
// Lives on the GLib main loop of the thread that creates it. Where no session bus or
// no tray exists, the icon is simply not shown. The bus may go away (it restarted):
// the program goes on, and the icon is offered again on the next bus that answers.

#include <functional>
#include <string>

#include <gio/gio.h>

typedef struct _DbusmenuServer DbusmenuServer;  // NOLINT(bugprone-reserved-identifier): the library's own name

namespace zezo::background {

struct StatusIconConfig {
    std::string id;          // the application identifier
    std::string title;       // the product name
    std::string icon_name;   // in the icon theme
    std::string open_label;  // the menu's first item
    std::string quit_label;  // the menu's last item
};

class StatusIcon {
public:
    StatusIcon(StatusIconConfig config, std::function<void()> open, std::function<void()> quit);
    ~StatusIcon();
    StatusIcon(const StatusIcon&) = delete;
    StatusIcon& operator=(const StatusIcon&) = delete;

    // The tooltip's text under the title, e.g. the state of the connection.
    void set_tooltip(std::string text);

private:
    // Offers the icon on the session bus; false while there is no bus to reach.
    bool connect();
    // Lets go of the bus and of everything offered on it.
    void release();
    // The bus has gone: released, and looked for again until one answers.
    static void on_closed(GDBusConnection* bus, gboolean remote_peer_vanished, GError* error, gpointer data);
    static void on_watcher_appeared(GDBusConnection* bus, const gchar* name, const gchar* owner, gpointer data);
    static void on_method_call(GDBusConnection* bus, const gchar* sender, const gchar* path, const gchar* interface,
                               const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                               gpointer data);
    static GVariant* on_get_property(GDBusConnection* bus, const gchar* sender, const gchar* path,
                                     const gchar* interface, const gchar* property, GError** error, gpointer data);
    void build_menu();
    void after_reply(std::function<void()> StatusIcon::*action);

    StatusIconConfig config_;
    std::function<void()> open_;
    std::function<void()> quit_;
    std::function<void()> StatusIcon::*pending_ = nullptr;
    std::string tooltip_;
    std::string bus_name_;
    GDBusConnection* bus_ = nullptr;
    guint owner_id_ = 0;
    guint watcher_id_ = 0;
    guint object_id_ = 0;
    guint reconnect_id_ = 0;  // the timer that looks for a bus again
    gulong closed_id_ = 0;
    DbusmenuServer* menu_ = nullptr;
};

}  // namespace zezo::background
