#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gtk/status_item.hpp"
#include "platform/desktop.hpp"

namespace brindle::testing::gtk {

// A desktop's StatusNotifier watcher and host on the session bus, on a connection of its own
// served from the default main context (the tests spin it): it owns
// `org.kde.StatusNotifierWatcher`, records each registration, and calls the items it is told
// of. Dropping it closes its connection, so the name goes as when a panel ends.
class FakeStatusHost {
  public:
    // Owns the watcher's name, or fails the test.
    FakeStatusHost();
    ~FakeStatusHost();
    FakeStatusHost(const FakeStatusHost&) = delete;
    FakeStatusHost& operator=(const FakeStatusHost&) = delete;

    struct Registration {
        std::string sender;
        std::string service;
        // When the watcher received it.
        std::chrono::steady_clock::time_point at{};
    };
    const std::vector<Registration>& registrations() const { return registrations_; }

    // A method call from the host, its reply (null on an error, with the error's text kept in
    // `last_error`).
    GVariant* call(const std::string& destination, const std::string& path,
                   const std::string& interface, const std::string& method, GVariant* parameters);
    // The item's property `name` (of org.kde.StatusNotifierItem); null when it cannot be read.
    GVariant* item_property(const std::string& destination, const std::string& name);
    // The title of the item's ToolTip property, its tooltip text; "<" and the error ">" when it
    // cannot be read.
    std::string tooltip_title(const std::string& destination);
    // How many times `signal` of org.kde.StatusNotifierItem has arrived from any item.
    int signals_seen(const std::string& signal) const;

    // One entry of the top level of an item's menu, as a host reads it.
    struct MenuEntry {
        int id = 0;
        std::string label;
    };
    // The top level of the menu that the item `destination` exports; empty until it is served.
    std::vector<MenuEntry> menu_entries(const std::string& destination);
    // Clicks the entry labelled `label` of that menu, as a panel does; whether the item took
    // the click.
    bool click_menu_entry(const std::string& destination, const std::string& label);

    std::string last_error;

  private:
    static const GDBusInterfaceVTable& vtable();
    static void on_method(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                          const gchar* method, GVariant* parameters,
                          GDBusMethodInvocation* invocation, gpointer data);
    static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* property, GError**, gpointer data);
    static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* signal, GVariant*, gpointer data);

    GDBusConnection* connection_ = nullptr;
    GDBusNodeInfo* node_ = nullptr;
    guint object_ = 0;
    guint owner_ = 0;
    guint subscription_ = 0;
    bool owned_ = false;
    std::vector<Registration> registrations_;
    std::map<std::string, int> signals_;
};

// Runs a `FakeStatusHost` for a program that measures the application (bench/app_figures.py),
// until its standard input ends. On standard output: "ready" once the watcher's name is owned,
// then for each registration "registered NS SERVICE TOOLTIP" (NS the watcher's CLOCK_MONOTONIC
// time of receipt in nanoseconds, TOOLTIP read right after). Lines on standard input click the
// item: "menu LABEL" chooses the menu entry LABEL, "activate" is a left click; each is
// answered "done". The exit status.
int run_status_host();

// An X11 system tray of the old kind on the display: owns the screen's tray selection and embeds
// each icon that asks to dock. Run in a process of its own (the test program's
// `--xembed-tray-while` mode), so its end is a panel's end: the X server hands the icon back.
class FakeXembedTray {
  public:
    FakeXembedTray();
    ~FakeXembedTray();
    FakeXembedTray(const FakeXembedTray&) = delete;
    FakeXembedTray& operator=(const FakeXembedTray&) = delete;

    // Whether the tray owns the selection.
    bool owned() const { return owned_; }

  private:
    static GdkFilterReturn on_event(GdkXEvent* xevent, GdkEvent*, gpointer data);
    GtkWidget* window_ = nullptr;
    // One socket per docked icon, as a panel's tray has them.
    GtkWidget* sockets_ = nullptr;
    bool owned_ = false;
};

// Runs a `FakeXembedTray` until the file `flag` is gone, having written "ready" to it once the
// tray owns its selection; the exit status.
int run_xembed_tray(const std::string& flag);

// A panel's menu, opened over the application's window: a pop-up window of another client that
// grabs the pointer and the keyboard, as a panel does when it shows a status item's menu. Runs
// until the file `flag` is gone, having written "ready" to it once the grab holds; then lets go
// (the menu closes). The exit status.
int run_menu_grab_while(const std::string& flag);

// What a test's status item reports, and a click handler that toggles the shared desktop's
// window as the application's does: hidden → placed under the item's rectangle (when it has
// one) and shown; visible → hidden.
struct TrayRecord {
    std::vector<platform::StatusItemEvent> clicks;
    std::vector<std::string> chosen;
    std::weak_ptr<brindle::gtk::GtkStatusItem> item;
};

// The application's status item, built directly on the shared desktop with `host_wait`; its
// handlers write to `record`, which must outlive it. Fails the test when it cannot be built.
std::shared_ptr<brindle::gtk::GtkStatusItem> make_tray_item(TrayRecord& record,
                                                            std::chrono::milliseconds host_wait);

// The application's two-item menu.
platform::Menu tray_menu();

// The spec of the application's status item with handlers writing to `record`.
platform::StatusItemSpec tray_spec(TrayRecord& record);

}  // namespace brindle::testing::gtk
