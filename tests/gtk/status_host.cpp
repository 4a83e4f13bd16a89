/*
 * Test doubles for the desktop hosts a status item can meet. A watcher on a private session-bus
 * connection records item registrations, counts item signals and calls items. It waits on
 * asynchronous replies by spinning the default main context, the same context its own handlers run
 * from. run_status_host drives that watcher from standard input and output. An X11 tray embeds
 * docking icons in sockets, and a second helper holds a seat grab; both write "ready" to a flag
 * file once set up and run until the file is removed. tray_spec and make_tray_item build the
 * application's status item with handlers that write into a TrayRecord.
 */
#include "gtk/status_host.hpp"

#include <gtest/gtest.h>
// After the test framework: X11 defines macros (None) that its names collide with.
#include <gdk/gdkx.h>
#include <gtk/gtkx.h>

#include <glib-unix.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "disk/icon.hpp"
#include "gtk/gtk_support.hpp"
#include "support/temp_home.hpp"

namespace brindle::testing::gtk {

namespace {

// Introspection data for the watcher; only its first interface is registered, and on_method and
// on_property answer for it.
constexpr const char* kWatcherXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)xml";

}  // namespace

FakeStatusHost::FakeStatusHost() {
    // A connection made here rather than the process's shared bus connection, so closing it in the
    // destructor drops the owned name without touching any other connection.
    g_autofree gchar* address =
        g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // Both flags are needed: the client authenticates, then registers with the bus for a unique
    // name, which owning a well-known name requires.
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    // The destructor tests this same null to skip teardown.
    if (connection_ == nullptr) {
        ADD_FAILURE() << "no session bus";
        return;
    }
    // No error is checked, as the XML is a constant.
    node_ = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    object_ =
        g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher",
                                          node_->interfaces[0], &vtable(), this, nullptr, nullptr);
    // Matches any sender, path and member of the item interface; on_signal counts by member name.
    subscription_ = g_dbus_connection_signal_subscribe(
        connection_, nullptr, "org.kde.StatusNotifierItem", nullptr, nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
    // With DO_NOT_QUEUE, a name already owned elsewhere is not waited for, owned_ stays false, and
    // the wait below fails its expectation after 10 s.
    owner_ = g_bus_own_name_on_connection(
        connection_, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        [](GDBusConnection*, const gchar*, gpointer data) {
            static_cast<FakeStatusHost*>(data)->owned_ = true;
        },
        nullptr, this, nullptr);
    // The acquired callback can only run from the main context, so the constructor spins it here.
    EXPECT_TRUE(spin_until([this] { return owned_; }, 10s)) << "the watcher's name";
}

// Releases the name first, then the subscription and object, closes the private connection, and
// frees the node data only after the object that used its interface is gone.
FakeStatusHost::~FakeStatusHost() {
    if (connection_ == nullptr) return;
    g_bus_unown_name(owner_);
    g_dbus_connection_signal_unsubscribe(connection_, subscription_);
    g_dbus_connection_unregister_object(connection_, object_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    g_dbus_node_info_unref(node_);
}

void FakeStatusHost::on_method(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                               const gchar* method, GVariant* parameters,
                               GDBusMethodInvocation* invocation, gpointer data) {
    // Only RegisterStatusNotifierItem is recorded; RegisterStatusNotifierHost and any other method
    // just get an empty reply.
    auto* self = static_cast<FakeStatusHost*>(data);
    if (std::string(method) == "RegisterStatusNotifierItem") {
        const gchar* service = nullptr;
        // "&s" borrows the string from parameters; it is copied into the Registration before the
        // reply is sent.
        g_variant_get(parameters, "(&s)", &service);
        // Duplicates are appended again, each with the sender's unique name and its own receipt
        // time.
        self->registrations_.push_back({sender, service, std::chrono::steady_clock::now()});
    }
    // A null value replies with the empty tuple the methods declare.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* FakeStatusHost::on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                      const gchar* property, GError**, gpointer data) {
    const auto* self = static_cast<FakeStatusHost*>(data);
    const std::string name = property;
    // The host is always reported as registered, with protocol version 0.
    if (name == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
    if (name == "ProtocolVersion") return g_variant_new_int32(0);
    // Any other property, in practice RegisteredStatusNotifierItems, lists the recorded services
    // in order, duplicates included.
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    for (const auto& registration : self->registrations_) {
        g_variant_builder_add(&items, "s", registration.service.c_str());
    }
    return g_variant_builder_end(&items);
}

void FakeStatusHost::on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* signal, GVariant*, gpointer data) {
    // Counts per member name: two NewToolTip signals leave signals_["NewToolTip"] at 2.
    ++static_cast<FakeStatusHost*>(data)->signals_[signal];
}

// An unseen signal reads as 0 without inserting into the map, which keeps this const.
int FakeStatusHost::signals_seen(const std::string& signal) const {
    const auto found = signals_.find(signal);
    return found == signals_.end() ? 0 : found->second;
}

const GDBusInterfaceVTable& FakeStatusHost::vtable() {
    // Static, so the table handed to register_object outlives the registration; no setter, as
    // every property is read-only.
    static const GDBusInterfaceVTable table = {on_method, on_property, nullptr, {}};
    return table;
}

GVariant* FakeStatusHost::call(const std::string& destination, const std::string& path,
                               const std::string& interface, const std::string& method,
                               GVariant* parameters) {
    struct Outcome {
        bool done = false;
        GVariant* reply = nullptr;
        std::string error;
    };
    // Shared so that a reply arriving after the spin gives up still writes into a live Outcome
    // rather than into this frame.
    auto outcome = std::make_shared<Outcome>();
    // Asynchronous: the item answers from this same main context.
    g_dbus_connection_call(
        connection_, destination.c_str(), path.c_str(), interface.c_str(), method.c_str(),
        parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes ownership of the heap copy made for this call, so it is deleted once, when the
            // callback returns.
            std::unique_ptr<std::shared_ptr<Outcome>> holder(
                static_cast<std::shared_ptr<Outcome>*>(data));
            Outcome& out = **holder;
            g_autoptr(GError) error = nullptr;
            out.reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (error != nullptr) out.error = error->message;
            out.done = true;
        },
        new std::shared_ptr<Outcome>(outcome));
    // 15 s exceeds the 10 000 ms call timeout, so normally the callback reports a timeout error
    // before this gives up.
    if (!spin_until([&] { return outcome->done; }, 15s)) {
        last_error = "no reply to " + method;
        return nullptr;
    }
    // Empty on success; the reply is a new reference the caller must unref.
    last_error = outcome->error;
    return outcome->reply;
}

GVariant* FakeStatusHost::item_property(const std::string& destination, const std::string& name) {
    g_autoptr(GVariant) reply =
        call(destination, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
             g_variant_new("(ss)", "org.kde.StatusNotifierItem", name.c_str()));
    if (reply == nullptr) return nullptr;
    GVariant* value = nullptr;
    // Properties.Get answers "(v)"; the unwrapped value is a new reference, while the reply is
    // freed by g_autoptr.
    g_variant_get(reply, "(v)", &value);
    return value;
}

std::string FakeStatusHost::tooltip_title(const std::string& destination) {
    g_autoptr(GVariant) value = item_property(destination, "ToolTip");
    // An unreadable tooltip comes back as the error text in angle brackets, for example "<no reply
    // to Get>".
    if (value == nullptr) return "<" + last_error + ">";
    const gchar* title = nullptr;
    // The ToolTip struct's third field is its title; the borrowed string is copied into the
    // returned std::string before value is freed.
    g_variant_get_child(value, 2, "&s", &title);
    return title;
}

std::vector<FakeStatusHost::MenuEntry> FakeStatusHost::menu_entries(
    const std::string& destination) {
    g_autoptr(GVariant) path = item_property(destination, "Menu");
    if (path == nullptr) return {};
    // The Menu property holds the object path of the item's menu.
    const std::string menu_path = g_variant_get_string(path, nullptr);
    g_autoptr(GVariant) reply =
        call(destination, menu_path, "com.canonical.dbusmenu", "GetLayout",
             g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    if (reply == nullptr) return {};
    g_autoptr(GVariant) root = g_variant_get_child_value(reply, 1);
    // Field 2 of the root layout is its children, each boxed in a variant.
    g_autoptr(GVariant) children = g_variant_get_child_value(root, 2);
    std::vector<MenuEntry> entries;
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        g_autoptr(GVariant) boxed = g_variant_get_child_value(children, i);
        g_autoptr(GVariant) child = g_variant_get_variant(boxed);
        MenuEntry entry;
        g_autoptr(GVariant) properties = nullptr;
        // The null skips each entry's own children, so only the top level is read; an entry
        // without "label" keeps an empty label.
        g_variant_get(child, "(i@a{sv}@av)", &entry.id, &properties, nullptr);
        const gchar* label = nullptr;
        if (g_variant_lookup(properties, "label", "&s", &label)) entry.label = label;
        entries.push_back(entry);
    }
    return entries;
}

bool FakeStatusHost::click_menu_entry(const std::string& destination, const std::string& label) {
    g_autoptr(GVariant) path = item_property(destination, "Menu");
    if (path == nullptr) return false;
    const std::string menu_path = g_variant_get_string(path, nullptr);
    // The Menu property is read once here and again inside menu_entries.
    for (const MenuEntry& entry : menu_entries(destination)) {
        if (entry.label != label) continue;
        g_autoptr(GVariant) reply =
            call(destination, menu_path, "com.canonical.dbusmenu", "Event",
                 g_variant_new("(is@vu)", entry.id, "clicked",
                               g_variant_new_variant(g_variant_new_int32(0)), 0u));
        return reply != nullptr;
    }
    return false;
}

int run_status_host() {
    // The constructor returns only after waiting for the name, so "ready" follows ownership or a
    // failed wait.
    FakeStatusHost host;
    std::printf("ready\n");
    std::fflush(stdout);
    // Shared by both sources below; it lives on this frame, which the loop at the end keeps
    // running.
    struct Serving {
        FakeStatusHost& host;
        std::size_t reported = 0;
        std::string input;
        bool ended = false;
    } serving{host, 0, {}, false};
    g_timeout_add(
        2,
        [](gpointer data) -> gboolean {
            auto& s = *static_cast<Serving*>(data);
            // reported indexes the next registration not yet printed and is advanced before the
            // tooltip read, so each registration is printed once.
            while (s.reported < s.host.registrations().size()) {
                const auto& registration = s.host.registrations()[s.reported++];
                // Nanoseconds from the steady clock's epoch, which on Linux is CLOCK_MONOTONIC, so
                // other processes can compare the stamp.
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    registration.at.time_since_epoch())
                                    .count();
                // tooltip_title spins the main context itself; GLib does not dispatch this timeout
                // again while it is running.
                const std::string tooltip = s.host.tooltip_title(registration.service);
                std::printf("registered %lld %s %s\n", static_cast<long long>(ns),
                            registration.service.c_str(), tooltip.c_str());
                std::fflush(stdout);
            }
            return G_SOURCE_CONTINUE;
        },
        &serving);
    g_unix_fd_add(
        0, G_IO_IN,
        [](gint fd, GIOCondition, gpointer data) -> gboolean {
            auto& s = *static_cast<Serving*>(data);
            char buffer[512];
            // Reads at most 512 bytes; end of file or a read error ends the program's loop.
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0) {
                s.ended = true;
                return G_SOURCE_REMOVE;
            }
            // Partial lines wait here: "menu Quit\nact" handles "menu Quit" and keeps "act" for
            // the next read.
            s.input.append(buffer, static_cast<std::size_t>(got));
            for (std::size_t end; (end = s.input.find('\n')) != std::string::npos;) {
                const std::string line = s.input.substr(0, end);
                s.input.erase(0, end + 1);
                // Commands go to the latest registration's service, or to an empty destination
                // when none has arrived.
                const std::string item =
                    s.host.registrations().empty() ? "" : s.host.registrations().back().service;
                if (line.starts_with("menu ")) {
                    (void)s.host.click_menu_entry(item, line.substr(5));
                } else if (line == "activate") {
                    // Activate with coordinates (640, 12); the reply is discarded by g_autoptr.
                    g_autoptr(GVariant) reply =
                        s.host.call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                    "Activate", g_variant_new("(ii)", 640, 12));
                }
                // Every line, unknown ones included, is answered "done".
                std::printf("done\n");
                std::fflush(stdout);
            }
            return G_SOURCE_CONTINUE;
        },
        &serving);
    while (!serving.ended) g_main_context_iteration(nullptr, TRUE);
    return 0;
}

FakeXembedTray::FakeXembedTray() {
    // Placed at (1100, 0) with a 64×32 default size; the tests look for the icon's rectangle
    // there.
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_move(GTK_WINDOW(window_), 1100, 0);
    gtk_window_set_default_size(GTK_WINDOW(window_), 64, 32);
    sockets_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_container_add(GTK_CONTAINER(window_), sockets_);
    // Shown before the filter and selection are set, because both need the window's GdkWindow.
    gtk_widget_show_all(window_);
    GdkWindow* surface = gtk_widget_get_window(window_);
    GdkDisplay* display = gdk_window_get_display(surface);
    gdk_window_add_filter(surface, on_event, this);
    // The tray selection is named after the screen number, for example _NET_SYSTEM_TRAY_S0 on
    // screen 0.
    const std::string selection =
        "_NET_SYSTEM_TRAY_S" +
        std::to_string(gdk_x11_screen_get_screen_number(gdk_window_get_screen(surface)));
    // owned_ records whether the selection was taken; run_xembed_tray exits with 1 when it was
    // not.
    owned_ = gdk_selection_owner_set_for_display(display, surface,
                                                 gdk_atom_intern(selection.c_str(), FALSE),
                                                 GDK_CURRENT_TIME, TRUE) != FALSE;
}

FakeXembedTray::~FakeXembedTray() {
    // The filter is removed before the window it sits on is destroyed, since its data is this
    // object.
    gdk_window_remove_filter(gtk_widget_get_window(window_), on_event, this);
    gtk_widget_destroy(window_);
}

namespace {

// Runs the default main context until the file `flag` is gone.
void run_while_exists(const std::string& flag) {
    // The Watch lives on this frame for the whole run, and the timeout removes itself before the
    // loop quits, so the source never outlives it.
    g_autoptr(GMainLoop) loop = g_main_loop_new(nullptr, FALSE);
    struct Watch {
        std::string flag;
        GMainLoop* loop;
    } watch{flag, loop};
    g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
            auto* w = static_cast<Watch*>(data);
            // Polled every 20 ms.
            if (std::filesystem::exists(w->flag)) return G_SOURCE_CONTINUE;
            g_main_loop_quit(w->loop);
            return G_SOURCE_REMOVE;
        },
        &watch);
    g_main_loop_run(loop);
}

}  // namespace

int run_xembed_tray(const std::string& flag) {
    // The X11 backend is forced because tray selections and embedding exist only there.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) return 1;
    FakeXembedTray tray;
    if (!tray.owned()) return 1;
    // The display's connection flushed first, so the selection is seen once "ready" is read.
    gdk_display_sync(gdk_display_get_default());
    // Written only after the sync, so a reader of "ready" finds the selection already owned.
    write_text(flag, "ready");
    run_while_exists(flag);
    return 0;
}

int run_menu_grab_while(const std::string& flag) {
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) return 1;
    // A pop-up of its own client, shown at (700, 30) as a panel's menu would be.
    GtkWidget* menu = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_set_type_hint(GTK_WINDOW(menu), GDK_WINDOW_TYPE_HINT_POPUP_MENU);
    gtk_window_set_default_size(GTK_WINDOW(menu), 160, 60);
    gtk_window_move(GTK_WINDOW(menu), 700, 30);
    gtk_widget_show(menu);
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    // A window manager may hold its own grab for a moment: tried until it lets go.
    GdkGrabStatus grabbed = GDK_GRAB_NOT_VIEWABLE;
    // Up to 600 tries 50 ms apart, about 30 s; each first processes pending events so the window
    // can become viewable.
    for (int tries = 0; tries < 600 && grabbed != GDK_GRAB_SUCCESS; ++tries) {
        while (gtk_events_pending()) gtk_main_iteration();
        grabbed = gdk_seat_grab(seat, gtk_widget_get_window(menu), GDK_SEAT_CAPABILITY_ALL, TRUE,
                                nullptr, nullptr, nullptr, nullptr);
        if (grabbed != GDK_GRAB_SUCCESS) g_usleep(50'000);
    }
    if (grabbed != GDK_GRAB_SUCCESS) return 1;
    // The grab reaches the server before "ready" is written.
    gdk_display_sync(gdk_display_get_default());
    write_text(flag, "ready");
    run_while_exists(flag);
    // Ungrab and sync before exit, so the release is seen as the menu closing.
    gdk_seat_ungrab(seat);
    gdk_display_sync(gdk_display_get_default());
    return 0;
}

// An icon asks to dock with the tray's opcode message: data 1 is the request (0, dock), data 2
// the icon's window.
GdkFilterReturn FakeXembedTray::on_event(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* self = static_cast<FakeXembedTray*>(data);
    const auto* event = static_cast<const XEvent*>(xevent);
    // Other events pass on to GDK untouched.
    if (event->type != ClientMessage) return GDK_FILTER_CONTINUE;
    GdkDisplay* display = gtk_widget_get_display(self->window_);
    // Only a tray opcode whose request field is 0, a dock request, is taken.
    if (event->xclient.message_type !=
            gdk_x11_get_xatom_by_name_for_display(display, "_NET_SYSTEM_TRAY_OPCODE") ||
        event->xclient.data.l[1] != 0) {
        return GDK_FILTER_CONTINUE;
    }
    // A repeated request from an icon is answered by the embedding it has. An icon that finds
    // the tray's visual not its own makes its window again and asks once more with the new one,
    // which gets a socket of its own; the old one's socket goes with its window.
    const auto icon = static_cast<Window>(event->xclient.data.l[2]);
    g_autoptr(GList) sockets = gtk_container_get_children(GTK_CONTAINER(self->sockets_));
    // Each socket's plug window is compared with the icon's X window id.
    for (GList* entry = sockets; entry != nullptr; entry = entry->next) {
        GdkWindow* plug = gtk_socket_get_plug_window(GTK_SOCKET(entry->data));
        if (plug != nullptr && gdk_x11_window_get_xid(plug) == icon) return GDK_FILTER_REMOVE;
    }
    GtkWidget* socket = gtk_socket_new();
    // The socket is packed into the shown window before add_id, since embedding needs it inside a
    // toplevel.
    gtk_box_pack_start(GTK_BOX(self->sockets_), socket, FALSE, FALSE, 0);
    gtk_widget_show(socket);
    gtk_socket_add_id(GTK_SOCKET(socket), icon);
    // REMOVE stops GDK from processing the message further.
    return GDK_FILTER_REMOVE;
}

platform::Menu tray_menu() {
    platform::Menu menu;
    // The ids "open" and "quit" are what the menu handler appends to record.chosen.
    menu.items.push_back({"open", "Open Brindle", true, std::nullopt});
    menu.items.push_back({"quit", "Quit", true, std::nullopt});
    return menu;
}

platform::StatusItemSpec tray_spec(TrayRecord& record) {
    platform::StatusItemSpec spec;
    spec.id = "brindle-tray";
    spec.icon = disk::status_icon(models::DiskPressure::Ok);
    spec.tooltip = "Brindle";
    spec.menu = tray_menu();
    // Both handlers capture record by reference, so it must outlive the item.
    spec.on_menu_event = [&record](const platform::AppHandle&, const platform::MenuEvent& event) {
        record.chosen.push_back(event.id);
    };
    spec.on_click = [&record](const platform::AppHandle& app,
                              const platform::StatusItemEvent& event) {
        // Every event is recorded; only a left-button release of a Click toggles the window.
        record.clicks.push_back(event);
        if (event.kind != platform::StatusItemEvent::Kind::Click ||
            event.button != platform::MouseButton::Left ||
            event.state != platform::ButtonState::Up) {
            return;
        }
        auto window = app.window("main");
        if (window->is_visible().value_or(false)) {
            (void)window->hide();
            return;
        }
        // A weak reference, so an expired item, a failed rect() or an empty rectangle all leave
        // the window where it is.
        auto item = record.item.lock();
        const auto rect =
            item ? item->rect() : platform::Outcome<std::optional<platform::ScreenRect>>();
        if (rect && *rect) {
            const auto& r = **rect;
            (void)window->set_position({std::max(r.position.x + (r.size.width - 510) * 0.5, 8.0),
                                        r.position.y + r.size.height + 6});
        }
        (void)window->show();
    };
    return spec;
}

std::shared_ptr<brindle::gtk::GtkStatusItem> make_tray_item(TrayRecord& record,
                                                            std::chrono::milliseconds host_wait) {
    // The desktop is passed weakly, along with the wait for a host and the title "Brindle".
    auto made = brindle::gtk::GtkStatusItem::create(SharedDesktop::get().desktop().weak_from_this(),
                                                    tray_spec(record), {host_wait, "Brindle"});
    if (!made) {
        ADD_FAILURE() << made.error();
        return nullptr;
    }
    // Kept only weakly in the record, so on_click can read the item's rectangle without keeping
    // the item alive.
    record.item = *made;
    return *made;
}

}  // namespace brindle::testing::gtk
