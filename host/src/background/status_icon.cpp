/*
 * Offers an icon and its menu on the session bus and turns the tray's calls into the open and quit
 * actions. connect() puts the item, the menu and the bus name in place and then waits for the
 * watcher, which is told the name whenever it appears. When the bus closes, release() undoes all
 * of it and a timer repeats connect() until it succeeds. Clicks and menu choices both go through
 * after_reply(), which runs the action later from the main loop. The callbacks hold a bare pointer
 * to the icon, so it must outlive them.
 */
#include "background/status_icon.h"

#include <libdbusmenu-glib/dbusmenu-glib.h>
#include <unistd.h>

#include <utility>

namespace zezo::background {

namespace {

constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* menu_path = "/MenuBar";
constexpr const char* item_interface = "org.kde.StatusNotifierItem";
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
// How often a bus that has gone is looked for again.
constexpr guint reconnect_seconds = 2;

constexpr const char* item_introspection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// Parsed once and never freed, since every registration after a reconnect uses the same
// description. The text is a constant, so a parse error could only come from editing it.
GDBusInterfaceInfo* item_interface_info() {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(item_introspection, nullptr);
    return node->interfaces[0];
}

// The caller owns the returned item and must drop its reference once a parent holds it. `data` is
// handed to `activated` as it is, so it must live as long as the item can be chosen.
DbusmenuMenuitem* menu_item(const std::string& label, void (*activated)(DbusmenuMenuitem*, guint, gpointer),
                            gpointer data) {
    DbusmenuMenuitem* item = dbusmenu_menuitem_new();
    dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, label.c_str());
    g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(activated), data);
    return item;
}

}  // namespace

StatusIcon::StatusIcon(StatusIconConfig config, std::function<void()> open, std::function<void()> quit)
    : config_(std::move(config)),
      open_(std::move(open)),
      quit_(std::move(quit)),
      bus_name_("org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1") {
    // A failed connect() can leave a reference to a closed bus in bus_, which release() drops.
    if (!connect()) release();
}

StatusIcon::~StatusIcon() {
    // The timer calls back with this object's address, so it must go before the object does.
    if (reconnect_id_) g_source_remove(reconnect_id_);
    release();
}

bool StatusIcon::connect() {
    // The bus of the whole process, which the menu's server uses too.
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // GLib can hand out its shared connection after it has closed, as long as something still
    // holds it. That counts as a failure here, and the caller must then call release().
    if (!bus_ || g_dbus_connection_is_closed(bus_)) return false;
    // GLib would end the process with the bus: the listener must outlive it.
    g_dbus_connection_set_exit_on_close(bus_, FALSE);
    closed_id_ = g_signal_connect(bus_, "closed", G_CALLBACK(on_closed), this);
    static const GDBusInterfaceVTable vtable{on_method_call, on_get_property, nullptr, {}};
    // The item and the menu are put on the bus before the watcher is told of them, because a tray
    // may read their properties as soon as it learns the name.
    object_id_ =
        g_dbus_connection_register_object(bus_, item_path, item_interface_info(), &vtable, this, nullptr, nullptr);
    build_menu();
    owner_id_ = g_bus_own_name_on_connection(bus_, bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr,
                                             nullptr, nullptr);
    // The tray, when there is one, learns of the item from its watcher; a watcher
    // that starts later (the panel restarted) is told again.
    watcher_id_ = g_bus_watch_name_on_connection(bus_, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher_appeared,
                                                 nullptr, this, nullptr);
    return true;
}

// Works after a complete connect(), a failed one or an earlier release(): each id is set to 0 as
// it is used, so nothing is undone twice. The bus reference goes last because the steps before it
// still need the connection.
void StatusIcon::release() {
    if (watcher_id_) g_bus_unwatch_name(std::exchange(watcher_id_, 0));
    if (owner_id_) g_bus_unown_name(std::exchange(owner_id_, 0));
    if (object_id_) g_dbus_connection_unregister_object(bus_, std::exchange(object_id_, 0));
    // The menu's server holds the bus too; only once nothing does does GLib make a
    // new connection for the next g_bus_get.
    if (menu_) g_object_unref(std::exchange(menu_, nullptr));
    if (closed_id_) g_signal_handler_disconnect(bus_, std::exchange(closed_id_, 0));
    if (bus_) g_object_unref(std::exchange(bus_, nullptr));
}

void StatusIcon::on_closed(GDBusConnection*, gboolean, GError*, gpointer data) {
    // Signalled on the main loop, where nothing of the bus is in use now.
    auto* self = static_cast<StatusIcon*>(data);
    self->release();
    // One timer is enough: while it runs, its id is not 0.
    if (self->reconnect_id_) return;
    self->reconnect_id_ = g_timeout_add_seconds(
        reconnect_seconds,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<StatusIcon*>(data);
            if (!self->connect()) {
                self->release();
                return G_SOURCE_CONTINUE;
            }
            // Returning G_SOURCE_REMOVE destroys the timer. Its id must be cleared too, or the
            // next closed bus would start no new timer and the destructor would remove a source
            // that is gone.
            self->reconnect_id_ = 0;
            return G_SOURCE_REMOVE;
        },
        self);
}

// Call it on the main loop, which also reads tooltip_ and changes bus_. The text is kept even
// without a bus, so a tray that finds the icon after a reconnect reads the latest one.
void StatusIcon::set_tooltip(std::string text) {
    if (text == tooltip_) return;
    tooltip_ = std::move(text);
    // The signal carries no text; it only makes the tray read the ToolTip property again.
    if (bus_) g_dbus_connection_emit_signal(bus_, nullptr, item_path, item_interface, "NewToolTip", nullptr, nullptr);
}

void StatusIcon::after_reply(std::function<void()> StatusIcon::*action) {
    // Both actions end this program (quit, or exec into the window program): the
    // caller's answer goes out first, so the tray does not report an error.
    pending_ = action;
    // The idle call runs once the current D-Bus or menu handler has returned to the main loop, by
    // which time its answer is queued.
    g_idle_add(
        [](gpointer data) {
            auto* self = static_cast<StatusIcon*>(data);
            // The bus may have closed since the request, leaving bus_ null. The flush blocks until
            // the queued answer is written, which an action that ends the process would otherwise
            // cut off.
            if (self->bus_) g_dbus_connection_flush_sync(self->bus_, nullptr, nullptr);
            (self->*(self->pending_))();
            return G_SOURCE_REMOVE;
        },
        this);
}

// Runs on each connect(), since release() drops the menu with its server. The server keeps the
// root and the root keeps its children, so the local references are given up here.
void StatusIcon::build_menu() {
    menu_ = dbusmenu_server_new(menu_path);
    DbusmenuMenuitem* root = dbusmenu_menuitem_new();
    const auto on_open = [](DbusmenuMenuitem*, guint, gpointer self) {
        static_cast<StatusIcon*>(self)->after_reply(&StatusIcon::open_);
    };
    const auto on_quit = [](DbusmenuMenuitem*, guint, gpointer self) {
        static_cast<StatusIcon*>(self)->after_reply(&StatusIcon::quit_);
    };
    DbusmenuMenuitem* open = menu_item(config_.open_label, on_open, this);
    DbusmenuMenuitem* quit = menu_item(config_.quit_label, on_quit, this);
    dbusmenu_menuitem_child_append(root, open);
    dbusmenu_menuitem_child_append(root, quit);
    g_object_unref(open);
    g_object_unref(quit);
    dbusmenu_server_set_root(menu_, root);
    g_object_unref(root);
}

// Runs at once if a watcher is already on the bus, and again each time one takes the name. With no
// callback, a refused registration goes unnoticed.
void StatusIcon::on_watcher_appeared(GDBusConnection* bus, const gchar*, const gchar*, gpointer data) {
    auto* self = static_cast<StatusIcon*>(data);
    g_dbus_connection_call(bus, watcher_name, "/StatusNotifierWatcher", watcher_name, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", self->bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                           nullptr, nullptr);
}

void StatusIcon::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
    // A click on the icon opens the window; the menu does the rest.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // The other declared methods, such as Scroll, get an empty answer and do nothing.
    if (g_str_equal(method, "Activate")) static_cast<StatusIcon*>(data)->after_reply(&StatusIcon::open_);
}

// Each property declared in item_introspection needs a branch here, and its type must match the
// one declared there. GLib takes over the returned value.
GVariant* StatusIcon::on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                      GError**, gpointer data) {
    const auto* self = static_cast<const StatusIcon*>(data);
    const std::string_view name = property;
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(self->config_.id.c_str());
    if (name == "Title") return g_variant_new_string(self->config_.title.c_str());
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "IconName") return g_variant_new_string(self->config_.icon_name.c_str());
    // Tells the tray that a plain click should call Activate instead of opening the menu.
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (name == "Menu") return g_variant_new_object_path(menu_path);
    if (name == "ToolTip") {
        // The fields are icon name, pixmaps, title and text. The pixmap list is empty because the
        // icon comes from the theme by name; the @ lets a ready-made value stand in for that
        // field.
        return g_variant_new("(s@a(iiay)ss)", self->config_.icon_name.c_str(),
                             g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0), self->config_.title.c_str(),
                             self->tooltip_.c_str());
    }
    return nullptr;
}

}  // namespace zezo::background
